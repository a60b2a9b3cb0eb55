#pragma once
// Judging a download address before anything is fetched: the file name the guard will
// use, its extension, a verdict ("blocked" or "scan_required"), a risk score and the
// reasons. Pure: no network and no file access.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "shell/args.h"

namespace vantrel::downloads {

// Largest download the guard accepts, announced or received; exactly this size is allowed.
inline constexpr std::uint64_t kMaxDownloadBytes = 67'108'864;
inline constexpr std::string_view kSizeLimitMessage = "Download exceeds 67108864 bytes safety limit.";
inline constexpr std::size_t kMaxFileNameChars = 160;

struct DownloadAssessment {
    std::string url;
    std::string file_name;
    std::string extension;
    std::string status;  // "blocked" or "scan_required"
    int risk_score = 0;
    std::vector<std::string> reasons;
    bool can_save_without_scan = false;

    bool blocked() const { return status == "blocked"; }
};

// The search-or-address rule: trimmed input; "http://" and "https://" addresses unchanged;
// "https://" in front of a text with a "." and no space; anything else a DuckDuckGo search
// (an empty input its home page).
std::string address_for(std::string_view input);

// Keeps [A-Za-z0-9._-], turns every other character into one "_", strips "." then "_" at
// both ends, "download.bin" when nothing is left, then at most 160 characters.
std::string sanitize_file_name(std::string_view raw);

// Lower-cased text after the last "." when that "." is not the first character; else "".
std::string extension_of(std::string_view file_name);

DownloadAssessment assess(std::string_view input);

// "Download blocked: " and the reasons joined with single spaces.
std::string blocked_message(const DownloadAssessment& assessment);

Json to_json(const DownloadAssessment& assessment);

// The guard's fixed policy, for the security panel.
Json security_profile();

}  // namespace vantrel::downloads
