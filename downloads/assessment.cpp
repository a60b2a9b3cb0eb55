/*
 * Judges a download address without fetching it. address_for turns the input into a URL, and
 * raw_name takes the last path segment. sanitize_file_name and extension_of then give the file
 * name and extension, and assess combines them with the scheme into a verdict, a capped risk score
 * and the reasons. The remaining functions only format results or the fixed policy. Nothing is
 * shared between calls except the constant extension tables.
 */
#include "downloads/assessment.h"

#include <algorithm>
#include <array>

#include "platform/text/text.h"
#include "platform/url/url.h"
#include "shell/config.h"

namespace vantrel::downloads {
namespace {

constexpr std::string_view kDuckDuckGoOrigin = config::kDuckDuckGoOrigin;

// A match sets the status to "blocked" and adds 80 to the score.
constexpr std::array<std::string_view, 25> kBlockedExtensions = {
    "exe", "msi", "bat", "cmd", "ps1", "vbs", "js",  "jse", "wsf", "scr", "com", "pif",     "cpl",
    "reg", "jar", "hta", "lnk", "app", "dmg", "pkg", "deb", "rpm", "sh",  "run", "desktop",
};
// A match adds 45 to the score but leaves the status at "scan_required".
constexpr std::array<std::string_view, 12> kReviewExtensions = {
    "zip", "rar", "7z", "tar", "gz", "bz2", "xz", "iso", "docm", "xlsm", "pptm", "pdf",
};

// Exact, case-sensitive comparison. extension_of lower-cases its result first, so "EXE" still
// matches.
bool listed(std::string_view ext, std::span<const std::string_view> list) {
    return std::find(list.begin(), list.end(), ext) != list.end();
}

// substr clamps to the string's length, so a string shorter than the prefix simply compares
// unequal.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The last path segment as the parser serialises it (percent escapes kept), or "download".
std::string raw_name(const std::string& address) {
    // Percent escapes survive here and are turned into "_" later, so "a%20b.txt" ends up as
    // "a_20b.txt".
    auto parsed = url::parse(address);
    if (!parsed || parsed->has_opaque_path() || parsed->path.empty()) return "download";
    const std::string& last = parsed->path.back();
    if (text::trim_white_space(last).empty()) return "download";
    return last;
}

}  // namespace

std::string address_for(std::string_view input) {
    const std::string t = text::trim_white_space(input);
    if (t.empty()) return std::string(kDuckDuckGoOrigin);
    if (starts_with(t, "http://") || starts_with(t, "https://")) return t;
    if (t.find('.') != std::string::npos && t.find(' ') == std::string::npos) return "https://" + t;
    return std::string(kDuckDuckGoOrigin) + "/?q=" + url::form::encode(t);
}

std::string sanitize_file_name(std::string_view raw) {
    std::string name;
    name.reserve(raw.size());
    // Each UTF-8 character, however many bytes it takes, becomes one "_". An invalid byte also
    // advances at least one position, so the loop always ends.
    for (std::size_t pos = 0; pos < raw.size();) {
        const text::Decoded d = text::decode_utf8(raw, pos);
        const char c = raw[pos];
        const bool keep = d.valid && d.length == 1 &&
                          ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_');
        name += keep ? c : '_';
        pos += std::max<std::size_t>(d.length, 1);
    }
    auto strip = [&](char c) {
        const auto first = name.find_first_not_of(c);
        if (first == std::string::npos) {
            name.clear();
            return;
        }
        name = name.substr(first, name.find_last_not_of(c) - first + 1);
    };
    // Dots are stripped before underscores, so a leading dot can survive. "é.txt" becomes "_.txt",
    // then ".txt", whose extension is "" because its only dot is first.
    strip('.');
    strip('_');
    // Made only of dots and underscores: what is left ("." or "..") would name a folder.
    if (name.find_first_not_of('.') == std::string::npos) return "download.bin";
    if (name.size() > kMaxFileNameChars) name.resize(kMaxFileNameChars);  // ASCII only by now
    return name;
}

std::string extension_of(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    // A dot at position 0 marks a hidden-style name such as ".bashrc", which has no extension.
    // "a." gives "" too.
    if (dot == std::string_view::npos || dot == 0) return "";
    return text::ascii_lower(file_name.substr(dot + 1));
}

DownloadAssessment assess(std::string_view input) {
    DownloadAssessment a;
    a.url = address_for(input);
    a.file_name = sanitize_file_name(raw_name(a.url));
    a.extension = extension_of(a.file_name);
    a.status = "scan_required";
    int score = 10;
    // Plain HTTP replaces the base score of 10 with 80 instead of adding to it.
    if (starts_with(a.url, "http://")) {
        a.status = "blocked";
        score = 80;
        a.reasons.emplace_back("Plain HTTP downloads are blocked. Use HTTPS.");
    }
    if (listed(a.extension, kBlockedExtensions)) {
        a.status = "blocked";
        score += 80;
        a.reasons.push_back("Executable or script extension ." + a.extension + " is blocked by default.");
    } else if (listed(a.extension, kReviewExtensions)) {
        score += 45;
        a.reasons.push_back("Archive, macro, disk image, or document ." + a.extension + " requires scan and review.");
    } else if (!a.extension.empty()) {
        a.reasons.emplace_back("File type still requires explicit approval and scan before save.");
    } else {
        score += 20;
        a.reasons.emplace_back("Unknown file extension.");
    }
    a.risk_score = std::min(score, 100);
    // Every assessment requires a scan, whatever its verdict.
    a.can_save_without_scan = false;
    return a;
}

// assess always gives at least one reason. An empty list would produce just "Download blocked:".
std::string blocked_message(const DownloadAssessment& assessment) {
    std::string message = "Download blocked:";
    for (const auto& r : assessment.reasons) message += " " + r;
    return message;
}

Json to_json(const DownloadAssessment& a) {
    Json j = Json::object();
    j["url"] = a.url;
    j["file_name"] = a.file_name;
    j["extension"] = a.extension;
    j["status"] = a.status;
    j["risk_score"] = a.risk_score;
    j["reasons"] = a.reasons;
    j["can_save_without_scan"] = a.can_save_without_scan;
    return j;
}

Json security_profile() {
    Json j = Json::object();
    j["downloads"] = "blocked_then_quarantined_then_scan_required_before_release";
    j["max_download_bytes"] = kMaxDownloadBytes;
    j["files"] = "no_background_file_access";
    j["antivirus"] = "windows_defender_or_platform_scanner_required_before_save";
    j["file_signatures"] = "magic_bytes_detect_extension_mismatch_and_block_suspicious_release";
    j["ai"] = "free_local_heuristic_or_user_openai_compatible_key";
    j["memory"] = "local_device_only_used_as_ai_context";
    return j;
}

}  // namespace vantrel::downloads
