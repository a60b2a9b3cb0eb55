#pragma once
// Installers this process downloaded and verified, by canonical path, with their SHA-256.
// Only these are ever handed to the update helper.
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel::updates {

// Installers verified by this process: canonical path → SHA-256 (lower-case hex).
class VerifiedInstallers {
public:
    void remember(const std::filesystem::path& installer, std::string sha256);
    std::optional<std::string> digest_of(const std::filesystem::path& canonical) const;

private:
    mutable std::mutex mu_;
    std::map<std::filesystem::path, std::string> digests_;
};

}  // namespace vantrel::updates
