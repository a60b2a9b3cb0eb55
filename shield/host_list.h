#pragma once
// The downloadable host list: parsing hosts-format text, the stored file
// "browser-shield-hosts.txt", reloading it into the shared host set, and the update from
// the hosts-list endpoint.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/http/http.h"
#include "platform/result.h"
#include "shell/config.h"
#include "shield/host_set.h"
#include "shield/state.h"

namespace vantrel::shield {

inline constexpr std::size_t kMaxListEntries = 150'000;  // accepted lines read from one text
inline constexpr std::size_t kMaxHostBytes = 253;
inline constexpr std::uint64_t kMaxListBodyBytes = 20'000'000;
inline constexpr std::size_t kMinListHosts = 1'000;
inline constexpr std::string_view kListSource = "Grayfield unified hosts";
inline constexpr std::string_view kListPath = "/Grayfield/hosts/master/hosts";
inline constexpr std::string_view kListUserAgent = config::kUserAgent;
inline constexpr std::chrono::milliseconds kListTimeout{30'000};

inline constexpr std::string_view kListUnavailable = "Shield list unavailable.";
inline constexpr std::string_view kListTooLarge = "Shield list is unexpectedly large.";
inline constexpr std::string_view kListInvalid = "Shield list validation failed.";

// Hosts-format text, line by line: the part before "#", trimmed of Unicode white space and
// split at its runs; when the first token is an IPv4 or IPv6 address the host is the second
// token, otherwise the first. Trailing dots go, ASCII letters are lower-cased; "",
// "localhost", names without "." and names over 253 bytes are skipped. Reading stops after
// 150,000 accepted hosts, repeats included.
HostSet parse_hosts(std::string_view text);

// The stored form: hosts in ascending byte order joined by "\n", no final line feed.
std::string stored_text(const HostSet& hosts);

struct ListStatus {
    std::uint64_t domains = 0;
    std::int64_t updated_at = 0;  // the stored file's modification time in ms, 0 when missing
};

// {"domains", "updated_at", "source"}
nlohmann::ordered_json to_json(const ListStatus& status);

// Re-reads the stored file (missing, unreadable or not UTF-8 reads as empty), replaces the
// shared host set with its hosts and reports them.
Result<ListStatus> reload_list(ShieldState& state, const std::filesystem::path& file);

// Downloads the list from `endpoint` + "/Grayfield/hosts/master/hosts", checks it, stores
// it through a temporary file and a rename, swaps the set and reloads. Until the file is
// replaced nothing changes, so every failure before that leaves the stored list and the set
// as they were.
struct UpdateOptions {
    std::string endpoint;
    std::chrono::milliseconds timeout = kListTimeout;
};
Result<ListStatus> update_list(ShieldState& state, http::Client& client, const UpdateOptions& options,
                               const std::filesystem::path& file);

// Writes `text` to `file` through a temporary file beside it and a rename, creating the
// folder first. Errors carry the file system's own text.
Status write_file_atomically(const std::filesystem::path& file, std::string_view text);

}  // namespace vantrel::shield
