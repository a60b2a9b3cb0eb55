/*
 * Pure functions build the command lines of the outside programs and read their output, and
 * run_update_helper drives the update over a HelperPlatform. It takes the expected version from
 * the installer's file name, waits for the old process to end, then runs the installer up to
 * kInstallerRuns times. After each zero exit code it polls the installed product version. Each
 * attempt replaces the log next to the installer with one log_line. A verified version relaunches
 * the application; running out of attempts still relaunches it when the file exists, then returns
 * an error sentence.
 */
#include "updates/helper.h"

#include "platform/text/text.h"
#include "shell/startup.h"

namespace vantrel::updates {
namespace {

// Only a non-empty string of ASCII digits passes, so an empty group from "1..2" or a trailing dot
// fails.
bool is_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Splits at every '.', keeping empty pieces: "1.2." gives "1", "2", "", and a string without a
// dot, even an empty one, gives one piece.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = s.find('.', start);
        parts.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// The last component of a path written with either separator: the helper reads Windows
// paths, and its tests run everywhere.
std::size_t last_separator(std::string_view path) { return path.find_last_of("/\\"); }

std::string_view file_name_of(std::string_view path) {
    const std::size_t sep = last_separator(path);
    return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

}  // namespace

// Trace for "Vantrel_0.1.76_x64-setup.exe": letters are skipped, the run "0.1.76" stops at '_' and
// has three digit groups, so "0.1.76" is returned and "64" is never examined.
std::optional<std::string> expected_version(std::string_view file_name) {
    std::size_t i = 0;
    while (i < file_name.size()) {
        auto in_run = [&](std::size_t k) {
            return (file_name[k] >= '0' && file_name[k] <= '9') || file_name[k] == '.';
        };
        if (!in_run(i)) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < file_name.size() && in_run(end)) ++end;
        // Dots touching the name are trimmed: in "setup.1.2.3.exe" the run is ".1.2.3." and
        // becomes "1.2.3".
        std::string_view run = file_name.substr(i, end - i);
        while (!run.empty() && run.front() == '.') run.remove_prefix(1);
        while (!run.empty() && run.back() == '.') run.remove_suffix(1);
        const auto parts = split_dots(run);
        if (parts.size() == 3 && is_digits(parts[0]) && is_digits(parts[1]) && is_digits(parts[2]))
            return std::string(run);
        // A rejected run is skipped whole, and scanning resumes after it, never inside it.
        i = end;
    }
    return std::nullopt;
}

std::string version_text(const std::optional<std::string>& version) {
    return version ? "Some(\"" + *version + "\")" : "None";
}

std::string installer_status(std::uint32_t exit_code) {
    // Codes with the top bit set are shown in hexadecimal; other codes are shown in decimal, e.g.
    // 1603 gives "exit code: 1603". The 16-byte buffer fits "0x", eight digits and the terminator.
    if (exit_code & 0x80000000u) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%x", exit_code);
        return std::string("exit code: ") + hex;
    }
    return "exit code: " + std::to_string(exit_code);
}

std::string log_line(const LogEntry& e) {
    return "installer=" + e.installer + " attempt=" + std::to_string(e.attempt) +
           " status=" + installer_status(e.exit_code) + " expected=" + version_text(e.expected) +
           " installed=" + version_text(e.installed) + " verified=" + (e.verified ? "true" : "false") +
           " relaunch=" + e.relaunch + "\n";
}

std::filesystem::path log_path(const std::filesystem::path& installer) {
    const std::string s = installer.string();
    const std::size_t sep = last_separator(s);
    if (sep == std::string::npos) return std::filesystem::path(std::string(kLogFile));
    return std::filesystem::path(s.substr(0, sep + 1) + std::string(kLogFile));
}

// The UNC prefix is tested first because the plain verbatim prefix is its own start.
// "\\?\UNC\host\s" becomes "\\host\s", and "\\?\C:\x" becomes "C:\x".
std::string display_path(std::string_view path) {
    constexpr std::string_view unc = "\\\\?\\UNC\\";
    constexpr std::string_view verbatim = "\\\\?\\";
    if (path.substr(0, unc.size()) == unc) return "\\\\" + std::string(path.substr(unc.size()));
    if (path.substr(0, verbatim.size()) == verbatim) return std::string(path.substr(verbatim.size()));
    return std::string(path);
}

// "Setup.EXE" gives "exe" and "setup.exe.txt" gives "txt". ".exe" (dot at index 0) and "a." both
// give empty.
std::string file_extension(std::string_view file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return text::ascii_lower(file_name.substr(dot + 1));
}

process::Command installer_command(const std::string& installer) {
    // Only the file name is examined, so a dot in a folder name cannot choose msiexec.
    if (file_extension(file_name_of(installer)) == "msi")
        return {"msiexec", {"/i", installer, "/qn", "/norestart"}, {}};
    return {installer, {"/S", "/NCRC"}, {}};
}

process::Command tasklist_command(std::uint32_t pid) {
    return {"tasklist", {"/FI", "PID eq " + std::to_string(pid), "/FO", "CSV", "/NH"}, {}};
}

// The script reads the path from $env:CORVELLA_VERSION_TARGET, so that name must stay equal to
// kVersionTargetVariable.
process::Command version_probe_command(const std::string& app) {
    return {"powershell.exe",
            {"-NoProfile", "-NonInteractive", "-Command",
             "(Get-Item -LiteralPath $env:CORVELLA_VERSION_TARGET).VersionInfo.ProductVersion"},
            {{std::string(kVersionTargetVariable), app}}};
}

process::Command helper_command(const std::string& helper_file, const std::string& installer, std::uint32_t pid,
                                const std::string& app) {
    return {helper_file, {std::string(startup::kUpdateHelperFlag), installer, std::to_string(pid), app}, {}};
}

bool tasklist_reports_running(std::string_view output, std::uint32_t pid) {
    // Any occurrence of the decimal pid in the output counts, after the output is made valid
    // UTF-8.
    return text::to_valid_utf8(output).find(std::to_string(pid)) != std::string::npos;
}

std::optional<std::string> version_from_probe(std::string_view output) {
    std::string version = text::trim_white_space(text::to_valid_utf8(output));
    if (split_dots(version).size() != 3) return std::nullopt;
    return version;
}

Status run_update_helper(HelperPlatform& platform, const std::string& installer, std::uint32_t pid,
                         const std::string& app) {
    // With no version in the name, expected is empty and any zero exit code counts as verified.
    const std::optional<std::string> expected = expected_version(file_name_of(installer));
    const std::filesystem::path log = log_path(installer);

    // The process is checked before each pause. After kCloseChecks pauses (120 × 500 ms = 60 s) a
    // further "still running" gives the timeout error.
    for (int pauses = 0; platform.is_running(pid); ++pauses) {
        if (pauses == kCloseChecks) return error(std::string(kCloseTimeout));
        platform.sleep(kClosePause);
    }

    // The version is probed before any run, so the log and the final error still show the version
    // found when no run exits with 0.
    std::optional<std::string> installed = platform.probe_version(app);
    std::uint32_t last_code = 0;
    const process::Command command = installer_command(installer);
    for (int attempt = 1; attempt <= kInstallerRuns; ++attempt) {
        auto code = platform.run_installer(command);
        // A run that cannot be started or waited for returns at once, with no log line and no
        // relaunch.
        TRY(code);
        last_code = *code;
        bool verified = false;
        if (last_code == 0) {
            // Polling happens only after exit code 0: up to 20 checks 250 ms apart, about 5 s,
            // stopping at the first match. An empty probe never equals a present expected version.
            for (int check = 0; check < kVersionChecks && !verified; ++check) {
                platform.sleep(kVersionPause);
                installed = platform.probe_version(app);
                verified = !expected || installed == expected;
            }
        }
        (void)platform.write_log(log, log_line({display_path(installer), attempt, last_code, expected, installed,
                                                verified, display_path(app)}));
        if (verified) {
            if (!platform.is_file(app)) return error(std::string(kAppMissing));
            return platform.start_app(app);
        }
        // The retry pause is skipped after the last attempt.
        if (attempt < kInstallerRuns) platform.sleep(kRetryPause);
    }
    // The relaunch's own result is ignored here. The returned sentence reads, for example:
    // "...Installer status: exit code: 1603; expected Some("0.1.76"), found None."
    if (platform.is_file(app)) (void)platform.start_app(app);
    return error("Update verification failed. Installer status: " + installer_status(last_code) + "; expected " +
                 version_text(expected) + ", found " + version_text(installed) + ".");
}

}  // namespace vantrel::updates
