#include "downloads/release.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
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

constexpr std::string_view kNotAFile = "Release blocked. Scan status: missing_file";

}  // namespace

Result<ReleaseResult> release_quarantined_file(std::string_view path, std::string_view destination_dir,
                                               const fs::path& quarantine_folder, Scanner& scanner) {
    std::error_code ec;
    // The system would read a path only up to a NUL: such a path names no file.
    if (path.find('\0') != std::string_view::npos) return error(system_text(ENOENT));
    const fs::path source = fs::canonical(fs::path(text::trim_white_space(path)), ec);
    if (ec) return error(ec.message());
    const fs::path folder = fs::canonical(quarantine_folder, ec);
    if (ec) return error(ec.message());
    if (!lies_inside(source, folder)) return error(std::string(kOnlyQuarantineMessage));

    // The quarantined file is read exactly once, into a private copy; that copy is what
    // is scanned, and what leaves. Whatever happens to the quarantined path afterwards
    // (a swap, a link, a rewrite) does not reach the released file.
    const int source_fd = open_plain(source);
    if (source_fd < 0) {
        if (errno == ELOOP) return error(std::string(kNotAFile));  // replaced by a link since resolved
        return error(system_text(errno));
    }
    struct stat info {};
    if (::fstat(source_fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(source_fd);
        return error(std::string(kNotAFile));
    }
    PrivateFolder work;
    if (auto ok = work.create("vantrel-release-"); !ok) {
        ::close(source_fd);
        return error(ok.error());
    }
    // The copy keeps the quarantined name, so that the inspection reads the same extension.
    const fs::path private_copy = work.path() / source.filename();
    crypto::Sha256 scanned_digest;
    Result<std::uint64_t> copied = error("");
    {
        NewFile copy;
        Status created = copy.create(private_copy, 0600);
        copied = created ? copy_into(source_fd, copy, scanned_digest) : Result<std::uint64_t>(error(created.error()));
        if (copied) copy.keep();
    }
    ::close(source_fd);
    TRY(copied);

    ScanReport scan = scan_file(private_copy, scanner);
    scan.path = source.string();
    if (scan.status != "clean") return error("Release blocked. Scan status: " + scan.status);

    // Only an absolute folder: a relative one would be read against the program's working
    // folder, which the user never chose.
    const fs::path destination_text(text::trim_white_space(destination_dir));
    if (!destination_text.is_absolute() || destination_dir.find('\0') != std::string_view::npos ||
        !fs::is_directory(destination_text, ec))
        return error(std::string(kDestinationMessage));
    const fs::path destination = fs::canonical(destination_text, ec);
    if (ec) return error(ec.message());

    const std::string name = released_name(source.filename().string());
    const fs::path target_path = destination / name;

    const int copy_fd = open_plain(private_copy);
    if (copy_fd < 0) return error(system_text(errno));
    NewFile target;
    crypto::Sha256 released_digest;
    Status created = target.create(target_path, 0644);
    if (!created && target.create_errno() == EEXIST)
        created = error("Destination already has a file named " + name + ".");
    Result<std::uint64_t> written =
        created ? copy_into(copy_fd, target, released_digest) : Result<std::uint64_t>(error(created.error()));
    ::close(copy_fd);
    TRY(written);
    const std::string digest = released_digest.hex();
    if (digest != scanned_digest.hex() || *written != *copied) return error(std::string(kChangedDuringRelease));
    target.keep();

    ReleaseResult r;
    r.source_path = source;
    r.released_path = target_path;
    r.sha256 = digest;
    r.bytes = *written;
    r.scan = std::move(scan);
    return r;
}

}  // namespace vantrel::downloads
