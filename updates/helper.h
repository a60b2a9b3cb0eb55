#pragma once
// The update helper: a copy of the program started with "--corvella-apply-update" that
// waits for the application to close, runs the downloaded installer silently (at most three
// times), checks the installed version, writes "last-update.log" and relaunches the
// application. It has no window; the log line is its only trace.
//
// The procedure is plain code over HelperPlatform, so every branch runs in tests with a
// fake. The command lines of the outside programs (msiexec, the installer, tasklist,
// PowerShell) and the readers of their output are pure functions here as well; only the
// process layer that runs them differs between systems.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process/process.h"
#include "platform/result.h"

namespace vantrel::updates {

inline constexpr std::string_view kLogFile = "last-update.log";
inline constexpr std::string_view kVersionTargetVariable = "CORVELLA_VERSION_TARGET";
inline constexpr std::string_view kCloseTimeout = "Corvella did not close before the update timeout.";
inline constexpr std::string_view kAppMissing = "Updated Corvella executable was not found.";

inline constexpr int kCloseChecks = 120;
inline constexpr std::chrono::milliseconds kClosePause{500};
inline constexpr int kInstallerRuns = 3;
inline constexpr std::chrono::milliseconds kRetryPause{750};
inline constexpr int kVersionChecks = 20;
inline constexpr std::chrono::milliseconds kVersionPause{250};

// What the helper needs from the system.
class HelperPlatform {
public:
    virtual ~HelperPlatform() = default;
    virtual bool is_running(std::uint32_t pid) = 0;
    // Runs a program to its end; its exit code as the system reports it (a Windows exit
    // code is an unsigned 32-bit number). Fails when it cannot be started or waited for.
    virtual Result<std::uint32_t> run_installer(const process::Command& command) = 0;
    // The product version of an executable file, or none.
    virtual std::optional<std::string> probe_version(const std::filesystem::path& app) = 0;
    virtual bool is_file(const std::filesystem::path& path) = 0;
    // Starts the application without arguments, not waiting for it.
    virtual Status start_app(const std::filesystem::path& app) = 0;
    // Replaces the log file's content; failures are the caller's to ignore.
    virtual Status write_log(const std::filesystem::path& file, const std::string& line) = 0;
    virtual void sleep(std::chrono::milliseconds pause) = 0;
};

// The version in an installer's file name: the first maximal run of digits and "." that,
// without its leading and trailing dots, is three non-empty digit groups.
std::optional<std::string> expected_version(std::string_view file_name);

// "Some(\"0.1.74\")" or "None".
std::string version_text(const std::optional<std::string>& version);

// "exit code: 1603"; codes with the top bit set in lower-case hexadecimal ("0xc0000005").
std::string installer_status(std::uint32_t exit_code);

struct LogEntry {
    std::string installer;
    int attempt = 1;
    std::uint32_t exit_code = 0;
    std::optional<std::string> expected;
    std::optional<std::string> installed;
    bool verified = false;
    std::string relaunch;
};

// The whole content of "last-update.log", ending with a line feed.
std::string log_line(const LogEntry& entry);

// "last-update.log" next to the installer (in the current folder when it has no parent).
std::filesystem::path log_path(const std::filesystem::path& installer);

// Windows paths may come back from canonicalisation as "\\?\C:\..." or "\\?\UNC\host\...";
// shown and compared without that prefix.
std::string display_path(std::string_view path);

// ASCII lower-case extension after the last "." of a name with a "." past its first
// character; empty when there is none.
std::string file_extension(std::string_view file_name);

// The silent install command: "msiexec /i <path> /qn /norestart" for ".msi", else the
// installer itself with "/S /NCRC".
process::Command installer_command(const std::string& installer);
// "tasklist /FI "PID eq <pid>" /FO CSV /NH".
process::Command tasklist_command(std::uint32_t pid);
// PowerShell reads the file's ProductVersion; the path travels in an environment variable,
// never in the command text.
process::Command version_probe_command(const std::string& app);
// The helper's own command line: helper file, flag, installer, pid, application.
process::Command helper_command(const std::string& helper_file, const std::string& installer, std::uint32_t pid,
                                const std::string& app);

// tasklist's answer: running when the decimal pid occurs anywhere in its output.
bool tasklist_reports_running(std::string_view output, std::uint32_t pid);
// PowerShell's answer: the trimmed text when it splits at "." into exactly three parts.
std::optional<std::string> version_from_probe(std::string_view output);

// The helper procedure. Success means the update was verified and the application started
// again; every other end is an error sentence, which the caller discards.
Status run_update_helper(HelperPlatform& platform, const std::string& installer, std::uint32_t pid,
                         const std::string& app);

}  // namespace vantrel::updates
