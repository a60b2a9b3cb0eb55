#include "updates/verified.h"

namespace vantrel::updates {
namespace fs = std::filesystem;

void VerifiedInstallers::remember(const fs::path& installer, std::string sha256) {
    std::error_code ec;
    fs::path key = fs::canonical(installer, ec);
    if (ec) return;  // a file that cannot be resolved cannot be asked for either
    std::lock_guard lock(mu_);
    digests_[key] = std::move(sha256);
}

std::optional<std::string> VerifiedInstallers::digest_of(const fs::path& canonical) const {
    std::lock_guard lock(mu_);
    auto it = digests_.find(canonical);
    if (it == digests_.end()) return std::nullopt;
    return it->second;
}

}  // namespace vantrel::updates
