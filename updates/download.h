#pragma once
// Downloading an official update: only an HTTPS address on the vendor's download host under
// "/downloads/", naming an .exe or .msi, with a 64-digit SHA-256 from the manifest. The file
// is streamed in 65,536-byte blocks to "<name>.part" in the updates folder and through
// SHA-256 in the same pass, and put in place under its own name only when the digest
// matches. Progress goes out as "native-update-progress" payloads.
//
// The checksum comes from the manifest on the same origin as the installer: it proves the
// file arrived whole, not who made it. A signature check would need vendor keys, which this
// program does not have.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/http.h"
#include "platform/result.h"
#include "shell/args.h"
#include "updates/verified.h"

namespace vantrel::updates {

inline constexpr std::string_view kOnlyHttps = "Only HTTPS update files can be downloaded.";
inline constexpr std::string_view kOnlyOfficialHost = "Only official Corvella update files can be downloaded.";
inline constexpr std::string_view kOnlyDownloadPath = "Only official Corvella download files can be used for updates.";
inline constexpr std::string_view kOnlyInstallers = "Only Windows installer files can be used for updates.";
inline constexpr std::string_view kInvalidChecksum = "The update manifest is missing a valid SHA-256 checksum.";
inline constexpr std::string_view kChecksumMismatch = "Update checksum mismatch. The installer was not applied.";

inline constexpr std::string_view kDownloadPath = "/downloads/";
inline constexpr std::size_t kBlockBytes = 65'536;
inline constexpr std::chrono::seconds kTimeout{900};
// No installer of this program comes near this; it keeps a faulty server from filling the disk.
inline constexpr std::uint64_t kMaxInstallerBytes = 4ull << 30;

// The host of the vendor's web origin (a build setting).
std::string official_download_host();

// Letters, digits, "-", "." and "_" kept, every other character one "_"; dots and then
// underscores stripped at both ends; "download.bin" when nothing is left; at most 160
// characters.
std::string sanitise_file_name(std::string_view raw);

// What passed the checks, before anything is fetched or written.
struct CheckedUpdate {
    std::string url;        // the address as serialised after parsing
    std::string file_name;  // sanitised
    std::string sha256;     // 64 lower-case hexadecimal digits
};

// The checks in their order: parse, scheme, host, path, extension of the raw name, checksum.
Result<CheckedUpdate> check_update(std::string_view download_url, const std::optional<std::string>& expected_sha256,
                                   std::string_view download_host);

// downloaded × 100 / total, integer division, capped at 100; 0 when the total is unknown or 0.
int progress_percent(std::uint64_t downloaded, std::optional<std::uint64_t> total);

// A "native-update-progress" payload: status, downloaded, total (null when unknown), percent,
// message.
Json progress_payload(std::string_view status, std::uint64_t downloaded, std::optional<std::uint64_t> total);

struct OfficialUpdateDownload {
    std::filesystem::path installer_path;
    std::string file_name;
    std::string sha256;
    std::uint64_t bytes = 0;
    std::string version;

    Json to_json() const;
};

struct DownloadSettings {
    std::string download_host;     // official_download_host() in the program
    std::filesystem::path folder;  // the updates folder
    // Where a verified installer is recorded before "ready" goes out; may be null.
    VerifiedInstallers* record = nullptr;
};

using ProgressSink = std::function<void(const Json& payload)>;

Result<OfficialUpdateDownload> download_official_update(http::Client& client, const DownloadSettings& settings,
                                                        const ProgressSink& progress, std::string_view download_url,
                                                        std::string_view latest_version,
                                                        const std::optional<std::string>& expected_sha256);

}  // namespace vantrel::updates
