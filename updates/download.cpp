/*
 * Checks an official update address and checksum, then streams the installer through the HTTP
 * client into a ".part" file while hashing it, and moves it into place only if the digest matches.
 * check_update validates the address and sanitise_file_name makes the name safe.
 * download_official_update opens the part file only once a 2xx head arrives, then gathers body
 * chunks into fixed-size blocks. Each block is written by PartFile and fed to Sha256 in the same
 * step. Progress payloads go out at start, after each block, at verifying and at ready, and when a
 * record is set the verified path is stored before "ready".
 */
#include "updates/download.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/crypto/sha256.h"
#include "platform/text/text.h"
#include "platform/url/url.h"
#include "shell/config.h"
#include "updates/helper.h"

namespace vantrel::updates {
namespace fs = std::filesystem;
namespace {

// Applied after the name is reduced to ASCII, so a character is one byte.
constexpr std::size_t kMaxFileNameChars = 160;

// Turns an errno value into the system's message text.
Error os_error(int err) { return Error{std::error_code(err, std::system_category()).message()}; }

// Only lower-case hex passes; check_update lower-cases the checksum before calling this.
bool is_lower_hex64(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The partial file: created on the first byte's way in, written block by block, flushed
// before it can be renamed.
class PartFile {
public:
    // Closes only a descriptor still held, because close() sets fd_ to -1 first.
    ~PartFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    Status open(const fs::path& path) {
        // O_TRUNC overwrites any leftover ".part" from an earlier attempt instead of appending to
        // it.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd_ < 0) return os_error(errno);
        return {};
    }
    Status write(std::string_view bytes) {
        // write may take fewer bytes than offered, so the loop sends the rest; EINTR retries the
        // same bytes.
        while (!bytes.empty()) {
            ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                return os_error(errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return {};
    }
    Status close() {
        // Clearing fd_ first means the destructor never closes this descriptor again, even when
        // fsync fails.
        const int fd = fd_;
        fd_ = -1;
        // The data reaches the disk before the file can be renamed to its final name.
        if (::fsync(fd) != 0) {
            const int err = errno;
            ::close(fd);
            return os_error(err);
        }
        if (::close(fd) != 0) return os_error(errno);
        return {};
    }
    bool is_open() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

std::string_view message_for(std::string_view status) {
    if (status == "starting") return "Preparing update download.";
    if (status == "downloading") return "Downloading update.";
    if (status == "verifying") return "Verifying update checksum.";
    // Any other status, "ready" in this file, gets the final message.
    return "Update ready. Restart to apply it.";
}

}  // namespace

std::string official_download_host() {
    auto origin = url::parse(config::kVendorOrigin);
    // An origin that does not parse gives an empty host, which check_update refuses for every
    // address.
    return origin ? origin->hostname() : std::string();
}

std::string sanitise_file_name(std::string_view raw) {
    std::string out;
    for (std::size_t pos = 0; pos < raw.size();) {
        const text::Decoded d = text::decode_utf8(raw, pos);
        const char32_t c = d.scalar;
        // Each decoded character, valid or not, yields one output byte, so "é" becomes "_".
        const bool keep = d.valid && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                      c == '-' || c == '.' || c == '_');
        // Kept characters are ASCII, so the narrowing cast is exact.
        out += keep ? static_cast<char>(c) : '_';
        pos += d.length;
    }
    // A name made only of ch clears out entirely; for example "..." becomes empty and then
    // "download.bin".
    auto strip = [&](char ch) {
        const std::size_t first = out.find_first_not_of(ch);
        if (first == std::string::npos) return out.clear();
        out = out.substr(first, out.find_last_not_of(ch) - first + 1);
    };
    // Example: "..__setup .exe" becomes "..__setup_.exe", then "__setup_.exe" after the dots, then
    // "setup_.exe".
    strip('.');
    strip('_');
    if (out.empty()) return "download.bin";
    if (out.size() > kMaxFileNameChars) out.resize(kMaxFileNameChars);  // ASCII by now
    return out;
}

Result<CheckedUpdate> check_update(std::string_view download_url, const std::optional<std::string>& expected_sha256,
                                   std::string_view download_host) {
    auto parsed = url::parse(text::trim_white_space(download_url));
    TRY(parsed);
    const url::Url& u = *parsed;
    if (u.scheme != "https") return error(std::string(kOnlyHttps));
    // An empty download_host refuses every URL, including one whose own hostname is empty.
    if (u.host_record.kind == url::HostKind::Null || u.hostname() != download_host || download_host.empty())
        return error(std::string(kOnlyOfficialHost));
    // The parser has already resolved "." and ".." segments, "%2e" spellings included.
    if (u.pathname().rfind(kDownloadPath, 0) != 0) return error(std::string(kOnlyDownloadPath));
    // The raw last path segment, checked for its extension before it is sanitised.
    std::string raw_name = u.path.empty() ? std::string() : u.path.back();
    if (text::trim_white_space(raw_name).empty()) raw_name = "download";
    const std::string extension = file_extension(raw_name);
    if (extension != "exe" && extension != "msi") return error(std::string(kOnlyInstallers));
    // The checksum is trimmed and lower-cased first, so upper-case digits from the manifest are
    // accepted.
    const std::string sha = text::ascii_lower(text::trim_white_space(expected_sha256.value_or("")));
    if (!is_lower_hex64(sha)) return error(std::string(kInvalidChecksum));
    // The URL handed on is the parser's serialised form, not the caller's text.
    return CheckedUpdate{u.href(), sanitise_file_name(raw_name), sha};
}

int progress_percent(std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    if (!total || *total == 0) return 0;
    // The 128-bit product cannot overflow; for example 3 of 4 bytes gives 300 / 4 = 75.
    const unsigned __int128 p = static_cast<unsigned __int128>(downloaded) * 100 / *total;
    // When more arrives than the declared total, the percentage stays at 100.
    return p > 100 ? 100 : static_cast<int>(p);
}

Json progress_payload(std::string_view status, std::uint64_t downloaded, std::optional<std::uint64_t> total) {
    Json p = Json::object();
    p["status"] = status;
    p["downloaded"] = downloaded;
    p["total"] = total ? Json(*total) : Json();
    p["percent"] = progress_percent(downloaded, total);
    p["message"] = message_for(status);
    return p;
}

Json OfficialUpdateDownload::to_json() const {
    Json j = Json::object();
    j["installer_path"] = installer_path.string();
    j["file_name"] = file_name;
    j["sha256"] = sha256;
    j["bytes"] = bytes;
    j["version"] = version;
    return j;
}

Result<OfficialUpdateDownload> download_official_update(http::Client& client, const DownloadSettings& settings,
                                                        const ProgressSink& progress, std::string_view download_url,
                                                        std::string_view latest_version,
                                                        const std::optional<std::string>& expected_sha256) {
    auto checked = check_update(download_url, expected_sha256, settings.download_host);
    TRY(checked);

    std::error_code ec;
    // Creates the folder and its parents; an existing folder is not an error.
    fs::create_directories(settings.folder, ec);
    if (ec) return error(ec.message());
    const fs::path final_path = settings.folder / checked->file_name;
    // The part file sits in the same folder as the final file, so the rename below stays within
    // that folder.
    const fs::path part_path = settings.folder / (checked->file_name + ".part");

    auto emit = [&](std::string_view status, std::uint64_t downloaded, std::optional<std::uint64_t> total) {
        if (progress) progress(progress_payload(status, downloaded, total));
    };
    emit("starting", 0, std::nullopt);

    PartFile part;
    crypto::Sha256 digest;
    std::optional<std::uint64_t> total;
    std::uint64_t downloaded = 0;
    std::string block;
    block.reserve(kBlockBytes);
    // Bytes are hashed only after they are written, so the digest covers exactly what is on disk.
    auto write_block = [&](std::string_view bytes) -> Status {
        TRY(part.write(bytes));
        digest.update(bytes);
        downloaded += bytes.size();
        emit("downloading", downloaded, total);
        return {};
    };

    http::Request req = http::Request::get(checked->url);
    req.user_agent = std::string(config::kUserAgentProduct) + "/" + std::string(config::kVersion);
    req.timeout = http::Timeout::per_read(kTimeout);
    // A redirect could lead off the official host; the address itself must serve the file.
    req.redirects = http::Redirects::refuse;
    req.max_body_bytes = kMaxInstallerBytes;
    req.over_cap_message = "The update file is larger than " + std::to_string(kMaxInstallerBytes) + " bytes.";
    // on_head runs before any body; for a non-2xx status no part file is opened and no byte is
    // written.
    req.on_head = [&](const http::ResponseHead& head) -> Status {
        if (head.status < 200 || head.status > 299)
            return error("Update download failed with HTTP " + http::status_text(head.status) + ".");
        // A missing length leaves total unknown, so the percentage reads 0.
        total = head.content_length;
        return part.open(part_path);
    };
    req.on_body = [&](std::string_view chunk) -> Status {
        while (!chunk.empty()) {
            // Example: with 60,000 bytes buffered and a 10,000-byte chunk arriving, take is 5,536;
            // the full block is written and the other 4,464 bytes start the next block.
            const std::size_t take = std::min(chunk.size(), kBlockBytes - block.size());
            block.append(chunk.substr(0, take));
            chunk.remove_prefix(take);
            if (block.size() == kBlockBytes) {
                TRY(write_block(block));
                block.clear();
            }
        }
        return {};
    };
    auto response = client.send(req);
    TRY(response);
    // A send that succeeds without ever reaching on_head leaves the part file unopened.
    if (!part.is_open()) return error("The update server sent no response.");
    // The last, short block is written here.
    if (!block.empty()) {
        TRY(write_block(block));
    }
    // The file is synced and closed before the digest is read and before any rename.
    TRY(part.close());
    const std::string sha = digest.hex();
    emit("verifying", downloaded, total);

    if (sha != checked->sha256) {
        // A mismatch deletes the part file, leaving nothing that could be restarted into.
        fs::remove(part_path, ec);
        return error(std::string(kChecksumMismatch));
    }
    // Any old file of the same name is removed first, and its absence is ignored.
    fs::remove(final_path, ec);
    fs::rename(part_path, final_path, ec);
    if (ec) {
        // If the rename fails, the file is copied into place and the part file deleted.
        fs::copy_file(part_path, final_path, fs::copy_options::overwrite_existing, ec);
        if (ec) return error(ec.message());
        fs::remove(part_path, ec);
        if (ec) return error(ec.message());
    }
    // An absolute path is used where it can be worked out, otherwise the joined path.
    fs::path installer = fs::absolute(final_path, ec);
    if (ec) installer = final_path;
    // The path is recorded before "ready" goes out.
    if (settings.record) settings.record->remember(installer, sha);
    emit("ready", downloaded, total);
    return OfficialUpdateDownload{installer, checked->file_name, sha, downloaded, std::string(latest_version)};
}

}  // namespace vantrel::updates
