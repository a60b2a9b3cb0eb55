/*
 * Turns a scanner run into a report that the release rules can read, and drives ClamAV and the
 * Defender search behind the Scanner interface. scan_file refuses anything but an existing regular
 * file, inspects it and asks the scanner. assemble_report then merges the scanner's outcome with
 * the inspection, and outcome_of maps a timed-out, signalled or finished process to an outcome.
 * ClamAvScanner pings clamd before every scan and every status call, using clamdscan only when the
 * ping succeeds and clamscan otherwise. The Defender helpers work only through a FileView, so they
 * run without a Windows file system.
 */
#include "downloads/scanner.h"

#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "platform/text/text.h"

namespace vantrel::downloads {

namespace fs = std::filesystem;

// Both parts are made valid UTF-8 before they are joined, so the final cut works on characters
// rather than raw bytes.
std::string scanner_output(std::string_view out, std::string_view err) {
    std::string text = text::to_valid_utf8(out);
    if (!err.empty()) {
        if (!text.empty()) text += '\n';
        text += text::to_valid_utf8(err);
    }
    return text::cut_scalar_values(text, kMaxScanOutputChars);
}

// Only a finished run can become clean. The unavailable and not_run kinds never reach the
// inspection check, so the inspection can downgrade a clean verdict but never lift a failing one.
// Example: exit 0 with inspection.mismatch set gives suspicious_file_type, and the output becomes
// the scanner text, a line feed, then the prefix followed by the reasons joined by single spaces.
ScanReport assemble_report(std::string path_text, const ScanOutcome& outcome, FileInspection inspection) {
    ScanReport r;
    r.path = std::move(path_text);
    switch (outcome.kind) {
        case ScanOutcome::Kind::unavailable:
            r.status = "scanner_unavailable";
            r.scanner = "none";
            r.output = std::string(kScannerUnavailableMessage);
            break;
        case ScanOutcome::Kind::not_run:
            r.status = "scanner_error";
            r.scanner = outcome.scanner;
            r.output = text::to_valid_utf8(outcome.err);
            break;
        case ScanOutcome::Kind::finished:
            // The exit code is stored only here, so the other kinds leave it empty and to_json
            // writes null.
            r.status = outcome.exit_code == 0 ? "clean" : "blocked_or_error";
            r.scanner = outcome.scanner;
            r.exit_code = outcome.exit_code;
            r.output = scanner_output(outcome.out, outcome.err);
            if (r.status == "clean" && (inspection.mismatch || inspection.risky_content)) {
                r.status = "suspicious_file_type";
                std::string message(kSignatureOverridePrefix);
                for (std::size_t i = 0; i < inspection.reasons.size(); ++i) {
                    if (i > 0) message += ' ';
                    message += inspection.reasons[i];
                }
                // When the scanner printed only white space, the message replaces the output
                // instead of following an empty line.
                if (text::trim_white_space(r.output).empty()) {
                    r.output = std::move(message);
                } else {
                    r.output += '\n';
                    r.output += message;
                }
            }
            break;
    }
    // The inspection is attached for every kind, so only scan_file's missing_file report goes
    // without one.
    r.inspection = std::move(inspection);
    return r;
}

ScanReport scan_file(const fs::path& path, Scanner& scanner) {
    std::error_code ec;
    // A path with a NUL names no file (the system would read it only up to the NUL).
    if (path.native().find('\0') != std::string::npos || !fs::is_regular_file(path, ec)) {
        ScanReport r;
        r.path = path.string();
        r.status = "missing_file";
        r.scanner = "none";
        r.output = std::string(kMissingFileMessage);
        return r;
    }
    // The report path is the text as given here; release_quarantined_file later overwrites it with
    // the resolved quarantined source.
    FileInspection inspection = inspect(path);
    return assemble_report(path.string(), scanner.scan(path), std::move(inspection));
}

Json to_json(const ScanReport& r) {
    Json j = Json::object();
    j["path"] = text::to_valid_utf8(r.path);
    j["status"] = r.status;
    j["scanner"] = r.scanner;
    j["exit_code"] = r.exit_code ? Json(*r.exit_code) : Json(nullptr);
    j["output"] = r.output;
    j["inspection"] = r.inspection ? to_json(*r.inspection) : Json(nullptr);
    return j;
}

// A timeout is checked before a missing exit code. The seconds come from integer division, so a
// limit of 600000 ms reads "600 seconds" and 1500 ms reads "1 seconds".
ScanOutcome outcome_of(std::string_view scanner, const process::RunOutput& run, std::chrono::milliseconds limit) {
    ScanOutcome o;
    o.scanner = std::string(scanner);
    if (run.timed_out) {
        o.kind = ScanOutcome::Kind::not_run;
        o.err = "The scanner did not finish within " + std::to_string(limit.count() / 1000) + " seconds.";
    } else if (!run.exit_code) {
        o.kind = ScanOutcome::Kind::not_run;
        // When no signal was recorded either, the message names signal 0.
        o.err = "The scanner was stopped by signal " + std::to_string(run.signal.value_or(0)) + ".";
    } else {
        o.kind = ScanOutcome::Kind::finished;
        o.exit_code = *run.exit_code;
        o.out = run.out;
        o.err = run.err;
    }
    return o;
}

namespace {

// An empty setting counts as absent; otherwise access with X_OK asks whether this process may
// execute the path.
bool executable(const fs::path& program) { return !program.empty() && ::access(program.c_str(), X_OK) == 0; }

}  // namespace

// Runs "clamdscan --ping 1", with the configured clamd file when set, bounded by ping_limit. A
// failed start and an unsuccessful run both count as no answering daemon.
bool ClamAvScanner::clamd_answers() {
    if (!executable(settings_.clamdscan)) return false;
    process::Command ping{settings_.clamdscan.string(), {}, {}};
    if (!settings_.clamd_config.empty()) ping.args.push_back("--config-file=" + settings_.clamd_config.string());
    ping.args.insert(ping.args.end(), {"--ping", "1"});
    auto run = processes_.run(ping, {settings_.ping_limit, 4096});
    return run && run->succeeded();
}

// The database setting goes only to clamscan; clamdscan with --fdpass hands the open file to the
// daemon, which uses its own configuration.
std::optional<process::Command> ClamAvScanner::command_for(const fs::path& file) {
    process::Command c;
    if (clamd_answers()) {
        c.program = settings_.clamdscan.string();
        if (!settings_.clamd_config.empty()) c.args.push_back("--config-file=" + settings_.clamd_config.string());
        c.args.insert(c.args.end(), {"--fdpass", "--no-summary"});
    } else if (executable(settings_.clamscan)) {
        c.program = settings_.clamscan.string();
        c.args.push_back("--no-summary");
        if (!settings_.database.empty()) c.args.push_back("--database=" + settings_.database.string());
    } else {
        return std::nullopt;
    }
    // "--" ends the options, so a file name that starts with "-" is still read as the file.
    c.args.push_back("--");
    c.args.push_back(file.string());
    return c;
}

Json to_json(const ScannerStatus& s) {
    Json j = Json::object();
    j["scanner"] = s.scanner;
    j["found"] = s.found;
    j["signatures"] = s.signatures;
    j["daemon"] = s.daemon;
    j["signature_folder"] = text::to_valid_utf8(s.signature_folder);
    return j;
}

// A regular file counts whatever its extension. In a folder, only a regular file whose extension
// exactly matches one in the list counts, and the match is case-sensitive. A listing error ends
// the search with false unless a match was already found.
bool has_clamav_signatures(const fs::path& database) {
    std::error_code ec;
    if (fs::is_regular_file(database, ec)) return true;
    if (!fs::is_directory(database, ec)) return false;
    // ClamAV's signed databases and its plain signature files (the freshclam state files are not).
    static constexpr std::string_view kDatabaseExtensions[] = {
        ".cvd", ".cld", ".cud", ".hdb", ".hsb", ".hdu", ".hsu", ".mdb", ".msb", ".mdu", ".msu", ".ndb",
        ".ndu", ".ldb", ".ldu", ".idb", ".cdb", ".pdb", ".gdb", ".wdb", ".ftm", ".yar", ".yara"};
    for (fs::directory_iterator it(database, ec), end; !ec && it != end; it.increment(ec)) {
        const auto ext = it->path().extension().string();
        for (std::string_view known : kDatabaseExtensions)
            if (ext == known && it->is_regular_file(ec)) return true;
    }
    return false;
}

// Signatures and daemon are forced false when neither program is executable, so a missing scanner
// never shows a daemon. The folder reported is the configured database when set, else the system
// one.
ScannerStatus ClamAvScanner::status() {
    ScannerStatus s;
    s.found = executable(settings_.clamscan) || executable(settings_.clamdscan);
    s.scanner = s.found ? std::string(kClamAvName) : "none";
    const fs::path database = settings_.database.empty() ? settings_.system_database : settings_.database;
    s.signature_folder = database.string();
    s.signatures = s.found && has_clamav_signatures(database);
    s.daemon = s.found && clamd_answers();
    return s;
}

// No command means neither program is executable, and the default ScanOutcome is then unavailable.
// A failed start becomes not_run with the system's text.
ScanOutcome ClamAvScanner::scan(const fs::path& file) {
    auto command = command_for(file);
    if (!command) return {};
    auto run = processes_.run(*command, {settings_.scan_limit, 1'000'000});
    if (!run) {
        ScanOutcome o;
        o.kind = ScanOutcome::Kind::not_run;
        o.scanner = std::string(kClamAvName);
        o.err = run.error();
        return o;
    }
    return outcome_of(kClamAvName, *run, settings_.scan_limit);
}

namespace defender {

// Version folders are compared as plain text, so "4.18.9" beats "4.18.10". Only folders that
// really hold MpCmdRun.exe compete. A folder that cannot be listed falls through to the fallback.
std::optional<std::string> locate(const FileView& files) {
    std::optional<std::string> best_entry;
    if (auto entries = files.list(kPlatformFolder)) {
        for (const std::string& entry : *entries) {
            const std::string candidate = std::string(kPlatformFolder) + "\\" + entry + "\\MpCmdRun.exe";
            if (!files.exists(candidate)) continue;
            if (!best_entry || entry > *best_entry) best_entry = entry;
        }
    }
    if (best_entry) return std::string(kPlatformFolder) + "\\" + *best_entry + "\\MpCmdRun.exe";
    if (files.exists(kFallback)) return std::string(kFallback);
    return std::nullopt;
}

std::vector<std::string> arguments(std::string_view path) {
    return {"-Scan", "-ScanType", "3", "-File", std::string(path), "-DisableRemediation"};
}

}  // namespace defender

}  // namespace vantrel::downloads
