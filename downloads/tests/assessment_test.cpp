/*
 * Tests download assessment through its public functions. A table of inputs is checked for the
 * normalised URL, the sanitised name, the lower-case extension, status, risk score and reasons.
 * Further tests cover the sanitiser's stripping rules on their own, the blocked message, JSON
 * member order and the security profile. Each table row runs under SCOPED_TRACE with its input, so
 * a failure names the row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "downloads/assessment.h"

using namespace vantrel;
using namespace vantrel::downloads;

namespace {

// These are exact reason texts. The table compares whole reason vectors, so both the wording and
// the order matter.
constexpr const char* kHttp = "Plain HTTP downloads are blocked. Use HTTPS.";
constexpr const char* kUnknown = "Unknown file extension.";
constexpr const char* kOther = "File type still requires explicit approval and scan before save.";

std::string blocked_reason(const char* ext) {
    return std::string("Executable or script extension .") + ext + " is blocked by default.";
}
std::string review_reason(const char* ext) {
    return std::string("Archive, macro, disk image, or document .") + ext + " requires scan and review.";
}

// risk is the expected score. The rows show it depends on the scheme: pdf scores 55 over HTTPS and
// 100 over HTTP, and txt scores 10 over HTTPS and 80 over HTTP.
struct Case {
    std::string input;
    std::string url;
    std::string file_name;
    std::string extension;
    std::string status;
    int risk;
    std::vector<std::string> reasons;
};

}  // namespace

TEST(Assessment, Table) {
    const std::string long_stem(196, 'a');  // 196 + ".exe" = 200 characters
    const std::vector<Case> cases = {
        {"https://example.com/files/Setup.EXE",
         "https://example.com/files/Setup.EXE",
         "Setup.EXE",
         "exe",
         "blocked",
         90,
         {blocked_reason("exe")}},
        {"http://example.com/report.pdf",
         "http://example.com/report.pdf",
         "report.pdf",
         "pdf",
         "blocked",
         100,
         {kHttp, review_reason("pdf")}},
        {"http://example.com/notes.txt",
         "http://example.com/notes.txt",
         "notes.txt",
         "txt",
         "blocked",
         80,
         {kHttp, kOther}},
        {"http://example.com/run.sh",
         "http://example.com/run.sh",
         "run.sh",
         "sh",
         "blocked",
         100,
         {kHttp, blocked_reason("sh")}},
        {"https://example.com/dir/", "https://example.com/dir/", "download", "", "scan_required", 30, {kUnknown}},
        {"https://example.com", "https://example.com", "download", "", "scan_required", 30, {kUnknown}},
        {"https://example.com/my%20file.zip",
         "https://example.com/my%20file.zip",
         "my_20file.zip",
         "zip",
         "scan_required",
         55,
         {review_reason("zip")}},
        {"https://example.com/..__", "https://example.com/..__", "download.bin", "bin", "scan_required", 10, {kOther}},
        // Dots are stripped before underscores; what is left of only dots would name a folder.
        {"https://example.com/._._", "https://example.com/._._", "download.bin", "bin", "scan_required", 10, {kOther}},
        {"https://example.com/" + long_stem + ".exe",
         "https://example.com/" + long_stem + ".exe",
         std::string(160, 'a'),
         "",
         "scan_required",
         30,
         {kUnknown}},
        {"https://example.com/backup.tar.gz",
         "https://example.com/backup.tar.gz",
         "backup.tar.gz",
         "gz",
         "scan_required",
         55,
         {review_reason("gz")}},
        {"https://example.com/a._", "https://example.com/a._", "a.", "", "scan_required", 30, {kUnknown}},
        {"https://example.com/photo.PNG",
         "https://example.com/photo.PNG",
         "photo.PNG",
         "png",
         "scan_required",
         10,
         {kOther}},
        {"https://example.com/Installer.Desktop",
         "https://example.com/Installer.Desktop",
         "Installer.Desktop",
         "desktop",
         "blocked",
         90,
         {blocked_reason("desktop")}},
        {"https://example.com/macro.xlsm?x=1#frag",
         "https://example.com/macro.xlsm?x=1#frag",
         "macro.xlsm",
         "xlsm",
         "scan_required",
         55,
         {review_reason("xlsm")}},
        // Without a scheme: a dotted word gets https in front, anything else is a search.
        {"  example.org/tool.deb  ",
         "https://example.org/tool.deb",
         "tool.deb",
         "deb",
         "blocked",
         90,
         {blocked_reason("deb")}},
        {"free tools", "https://duckduckgo.com/?q=free+tools", "download", "", "scan_required", 30, {kUnknown}},
        {"", "https://duckduckgo.com", "download", "", "scan_required", 30, {kUnknown}},
        // Characters outside the kept set, one "_" each; non-ASCII arrives percent-encoded.
        {"https://example.com/r\xC3\xA9sum\xC3\xA9 v2.pdf",
         "https://example.com/r\xC3\xA9sum\xC3\xA9 v2.pdf",
         "r_C3_A9sum_C3_A9_20v2.pdf",
         "pdf",
         "scan_required",
         55,
         {review_reason("pdf")}},
        {"https://example.com/_.hidden_",
         "https://example.com/_.hidden_",
         ".hidden",
         "",
         "scan_required",
         30,
         {kUnknown}},
        {"https://[::1", "https://[::1", "download", "", "scan_required", 30, {kUnknown}},
        {"HTTP://example.com/a.txt", "https://HTTP://example.com/a.txt", "a.txt", "txt", "scan_required", 10, {kOther}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const DownloadAssessment a = assess(c.input);
        EXPECT_EQ(a.url, c.url);
        EXPECT_EQ(a.file_name, c.file_name);
        EXPECT_EQ(a.extension, c.extension);
        EXPECT_EQ(a.status, c.status);
        EXPECT_EQ(a.risk_score, c.risk);
        EXPECT_EQ(a.reasons, c.reasons);
        // No row, blocked or scan_required, may be saved without a scan.
        EXPECT_FALSE(a.can_save_without_scan);
    }
}

// Dots are stripped from both ends first, then underscores. A result that is empty or only dots
// falls back to download.bin, and longer names are cut to 160 characters. Example: "_.._" keeps
// its underscores through the dot pass, becomes ".." after the underscore pass, and so becomes
// download.bin.
TEST(Assessment, SanitiserRules) {
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "report.pdf"},
        {"..report.pdf..", "report.pdf"},
        {"__report__", "report"},
        {"._a_.", "a"},    // dots first: "_a_", then underscores
        {"_.a._", ".a."},  // underscores only after dots: the dots inside stay
        {"...", "download.bin"},
        {"", "download.bin"},
        // Only dots and underscores: never "." or "..", which name folders.
        {"_._", "download.bin"},
        {"_.._", "download.bin"},
        {"__..._", "download.bin"},
        {"_\xE2\x82\xAC.\xE2\x82\xAC_", "download.bin"},
        {"a/b\\c:d", "a_b_c_d"},
        {"a\xE2\x82\xAC"
         "1",
         "a_1"},  // one character, one "_"
        {"a\xFF\xFE"
         "x",
         "a__x"},  // each ill-formed byte counts as one character
        {"\xE2\x82\xAC"
         "1",
         "1"},  // and leading "_" are stripped
        {std::string(170, 'b'), std::string(160, 'b')},
    };
    for (const auto& [raw, expected] : cases) EXPECT_EQ(sanitize_file_name(raw), expected) << raw;
}

// The reasons follow "Download blocked: " in the order assess lists them, joined by single spaces.
TEST(Assessment, BlockedMessageJoinsEveryReason) {
    EXPECT_EQ(blocked_message(assess("http://example.com/x.pdf")),
              "Download blocked: Plain HTTP downloads are blocked. Use HTTPS. "
              "Archive, macro, disk image, or document .pdf requires scan and review.");
}

// The expected order is not alphabetical, so this passes only while the Json object keeps members
// in insertion order.
TEST(Assessment, JsonMembersInOrder) {
    const Json j = to_json(assess("https://example.com/a.zip"));
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"url", "file_name", "extension", "status", "risk_score", "reasons",
                                              "can_save_without_scan"}));
}

// The limit must be stored as an unsigned number, not a float or a string; 67108864 equals 64 ×
// 1024 × 1024.
TEST(SecurityProfile, SevenMembersAndANumericLimit) {
    const Json p = security_profile();
    EXPECT_EQ(p.size(), 7u);
    ASSERT_TRUE(p.at("max_download_bytes").is_number_unsigned());
    EXPECT_EQ(p.at("max_download_bytes").get<std::uint64_t>(), 67108864u);
    EXPECT_EQ(p.at("downloads"), "blocked_then_quarantined_then_scan_required_before_release");
    EXPECT_EQ(p.at("antivirus"), "windows_defender_or_platform_scanner_required_before_save");
}
