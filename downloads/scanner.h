#pragma once
// Scanning a file before it may leave the quarantine: the antivirus scanner's verdict plus
// the file inspection, combined into one report. Without a working scanner nothing passes.
//
// `Scanner` is the seam between the report rules (pure, tested over made-up outcomes) and
// the real scanner programs: on Linux ClamAV (clamdscan through a running clamd, else
// clamscan); the Windows Defender command-line scanner's search, arguments and exit-code
// reading are kept here too for the Windows backend.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "downloads/inspection.h"
#include "platform/process/process.h"
#include "shell/args.h"

namespace vantrel::downloads {

inline constexpr std::size_t kMaxScanOutputChars = 4000;
inline constexpr std::string_view kMissingFileMessage = "File does not exist or is not a regular file.";
inline constexpr std::string_view kScannerUnavailableMessage =
    "No supported local scanner was found. Saving remains blocked.";
inline constexpr std::string_view kSignatureOverridePrefix = "Corvella signature analysis blocked release: ";

struct ScanReport {
    std::string path;
    std::string status;   // missing_file, scanner_unavailable, scanner_error, clean,
                          // blocked_or_error, suspicious_file_type
    std::string scanner;  // "none" until a scanner program was found
    std::optional<int> exit_code;
    std::string output;
    std::optional<FileInspection> inspection;  // absent only for missing_file
};

// What running a scanner on one file gave.
struct ScanOutcome {
    enum class Kind {
        unavailable,  // no scanner program was found
        not_run,      // found, but it could not be started or gave no exit code
        finished,     // it ran to its end
    };
    Kind kind = Kind::unavailable;
    std::string scanner;  // the scanner's name once found
    int exit_code = 0;    // finished only
    std::string out;      // finished: raw standard output
    std::string err;      // finished: raw standard error; not_run: why, one sentence or the system's text
};

// What the user needs to know before scanning: is a scanner installed, does it have virus
// signatures (without them every scan fails), and does its daemon answer (faster scans).
struct ScannerStatus {
    std::string scanner;  // its name, "none" when none was found
    bool found = false;
    bool signatures = false;
    bool daemon = false;
    std::string signature_folder;  // where the signatures are looked for
};

Json to_json(const ScannerStatus& status);

class Scanner {
public:
    virtual ~Scanner() = default;
    // Runs the scanner on one existing regular file and waits for it.
    virtual ScanOutcome scan(const std::filesystem::path& file) = 0;
    // The scanner's state. A scanner that cannot tell reports itself as not found.
    virtual ScannerStatus status() { return {"none", false, false, false, {}}; }
};

// Whether a ClamAV signature database is present: `database` a database file, or a folder
// holding at least one database or signature file (".cvd", ".cld", ".hdb", ".ndb", …).
bool has_clamav_signatures(const std::filesystem::path& database);

// Standard output, a line feed when both are non-empty, standard error; both decoded as
// UTF-8 with invalid sequences replaced; cut to the first 4,000 characters.
std::string scanner_output(std::string_view out, std::string_view err);

// The report for a file that exists, from the scanner's outcome and the inspection:
// exit 0 is "clean", any other code "blocked_or_error", and a clean scan of content the
// inspection distrusts becomes "suspicious_file_type" with the signature message.
ScanReport assemble_report(std::string path_text, const ScanOutcome& outcome, FileInspection inspection);

// The whole procedure: "missing_file" for anything but an existing regular file, else
// inspection, scanner, report.
ScanReport scan_file(const std::filesystem::path& path, Scanner& scanner);

Json to_json(const ScanReport& report);

// ClamAV on Linux.
struct ClamAvSettings {
    std::filesystem::path clamdscan = "/usr/bin/clamdscan";
    std::filesystem::path clamscan = "/usr/bin/clamscan";
    // A clamd configuration for clamdscan (its socket); the system's when empty.
    std::filesystem::path clamd_config;
    // A signature database (file or folder) for clamscan; the system's when empty.
    std::filesystem::path database;
    // The system's signature folder, where the database is looked for when none is set.
    std::filesystem::path system_database = "/var/lib/clamav";
    std::chrono::milliseconds ping_limit{5'000};
    std::chrono::milliseconds scan_limit{600'000};
};

inline constexpr std::string_view kClamAvName = "ClamAV";

class ClamAvScanner final : public Scanner {
public:
    ClamAvScanner(ClamAvSettings settings, process::Processes& processes)
        : settings_(std::move(settings)), processes_(processes) {}

    ScanOutcome scan(const std::filesystem::path& file) override;
    ScannerStatus status() override;

    // The program and arguments the next scan would run, or nothing when neither program
    // exists. Asks clamd whether it answers.
    std::optional<process::Command> command_for(const std::filesystem::path& file);

private:
    bool clamd_answers();

    ClamAvSettings settings_;
    process::Processes& processes_;
};

// Exit status of a finished or stopped scanner run, as an outcome.
ScanOutcome outcome_of(std::string_view scanner, const process::RunOutput& run, std::chrono::milliseconds limit);

// The Windows Defender command-line scanner, for the Windows backend.
namespace defender {

inline constexpr std::string_view kName = "Windows Defender";
inline constexpr std::string_view kPlatformFolder = R"(C:\ProgramData\Microsoft\Windows Defender\Platform)";
inline constexpr std::string_view kFallback = R"(C:\Program Files\Windows Defender\MpCmdRun.exe)";

// A view of the file system in Windows path text: the entry names of a folder (nothing
// when it cannot be listed) and whether a file exists.
struct FileView {
    std::function<std::optional<std::vector<std::string>>(std::string_view folder)> list;
    std::function<bool(std::string_view file)> exists;
};

// The scanner of the greatest version folder (names compared as text) that holds
// "MpCmdRun.exe", else the fallback when it exists, else nothing.
std::optional<std::string> locate(const FileView& files);

// "-Scan -ScanType 3 -File <path> -DisableRemediation", one argument each.
std::vector<std::string> arguments(std::string_view path);

}  // namespace defender

}  // namespace vantrel::downloads
