#include "downloads/release.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <vector>
#include <cerrno>

#include "downloads/assessment.h"
#include "downloads/file_io.h"
#include "platform/crypto/sha256.h"
#include "platform/text/text.h"

namespace vantrel::downloads {

namespace fs = std::filesystem;

Json to_json(const ReleaseResult& r) {
    Json j = Json::object();
    j["source_path"] = text::to_valid_utf8(r.source_path.string());
    j["released_path"] = text::to_valid_utf8(r.released_path.string());
    j["sha256"] = r.sha256;
    j["bytes"] = r.bytes;
    j["scan"] = to_json(r.scan);
    j["released"] = r.released;
    return j;
}

bool lies_inside(const fs::path& path, const fs::path& folder) {
    auto components = [](const fs::path& p) {
        std::vector<fs::path> out;
        for (const auto& c : p) {
            if (!c.empty()) out.push_back(c);  // a trailing separator gives an empty one
        }
        return out;
    };
    const auto inner = components(path);
    const auto outer = components(folder);
    return inner.size() > outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

std::string released_name(std::string_view source_file_name) {
    std::string_view name = source_file_name.empty() ? std::string_view("download.bin") : source_file_name;
    if (const auto dash = name.find('-'); dash != std::string_view::npos) name.remove_prefix(dash + 1);
    return sanitize_file_name(name);
}

namespace {

// Copies an open source into a new file; the new file is removed on any failure.
Status copy_into(int source_fd, NewFile& target) {
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        const ssize_t n = ::read(source_fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return error(system_text(errno));
        }
        if (n == 0) break;
        if (auto ok = target.write(std::string_view(buffer.data(), static_cast<std::size_t>(n))); !ok) return ok;
    }
    if (auto ok = target.sync(); !ok) return ok;
    return target.close();
}

}  // namespace

Result<ReleaseResult> release_quarantined_file(std::string_view path, std::string_view destination_dir,
                                               const fs::path& quarantine_folder, Scanner& scanner) {
    std::error_code ec;
    const fs::path source = fs::canonical(fs::path(text::trim_white_space(path)), ec);
    if (ec) return error(ec.message());
    const fs::path folder = fs::canonical(quarantine_folder, ec);
    if (ec) return error(ec.message());
    if (!lies_inside(source, folder)) return error(std::string(kOnlyQuarantineMessage));

    // The digest before the scan is compared with the copy's, so that a file changed between
    // the scan and the copy never leaves as if it had been scanned.
    std::optional<std::string> scanned_digest;
    if (fs::is_regular_file(source, ec)) {
        if (auto d = crypto::sha256_file_hex(source)) scanned_digest = *d;
    }
    ScanReport scan = scan_file(source, scanner);
    if (scan.status != "clean") return error("Release blocked. Scan status: " + scan.status);

    const fs::path destination_text(text::trim_white_space(destination_dir));
    if (destination_text.empty() || !fs::is_directory(destination_text, ec)) return error(std::string(kDestinationMessage));
    const fs::path destination = fs::canonical(destination_text, ec);
    if (ec) return error(ec.message());

    const std::string name = released_name(source.filename().string());
    const fs::path target_path = destination / name;

    const int source_fd = ::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (source_fd < 0) return error(system_text(errno));
    NewFile target;
    Status copied = target.create(target_path, 0644);
    if (!copied && target.create_errno() == EEXIST) copied = error("Destination already has a file named " + name + ".");
    if (copied) copied = copy_into(source_fd, target);
    ::close(source_fd);
    if (!copied) return error(copied.error());

    auto digest = crypto::sha256_file_hex(target_path);
    if (!digest) return error(digest.error());
    if (!scanned_digest || *scanned_digest != *digest) return error(std::string(kChangedDuringRelease));
    const auto size = fs::file_size(target_path, ec);
    if (ec) return error(ec.message());
    target.keep();

    ReleaseResult r;
    r.source_path = source;
    r.released_path = target_path;
    r.sha256 = *digest;
    r.bytes = size;
    r.scan = std::move(scan);
    return r;
}

}  // namespace vantrel::downloads
