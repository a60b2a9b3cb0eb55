// The helper and hand-over backends where the vendor's installers cannot run.
#include <climits>
#include <fstream>
#include <thread>

#include "platform/process/process.h"
#include "updates/system.h"

namespace vantrel::updates {
namespace fs = std::filesystem;
namespace {

// Every run_installer call fails with this, so run_update_helper returns at its first attempt: no
// log, no relaunch.
constexpr std::string_view kCannotRunInstallers = "Windows installers cannot be run on this platform.";

class PosixHelperPlatform final : public HelperPlatform {
public:
    // pid 0 and values above INT_MAX are reported as not running. The range check runs before the
    // cast because the process layer takes an int.
    bool is_running(std::uint32_t pid) override {
        return pid > 0 && pid <= INT_MAX && process::posix_processes().is_running(static_cast<int>(pid));
    }
    // The command is ignored; installing always fails here.
    Result<std::uint32_t> run_installer(const process::Command&) override {
        return error(std::string(kCannotRunInstallers));
    }
    // No version is ever found here.
    std::optional<std::string> probe_version(const fs::path&) override { return std::nullopt; }
    // The error_code overload makes a failing status query read as "not a file" instead of
    // throwing.
    bool is_file(const fs::path& path) override {
        std::error_code ec;
        return fs::is_regular_file(path, ec);
    }
    Status start_app(const fs::path& app) override {
        auto started = process::posix_processes().start_detached({app.string(), {}, {}});
        TRY(started);
        return {};
    }
    // trunc replaces any earlier content. Checking the stream after close catches a failed open,
    // write or flush in one test.
    Status write_log(const fs::path& file, const std::string& line) override {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << line;
        out.close();
        if (!out) return error("The update log could not be written.");
        return {};
    }
    void sleep(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
};

class PosixRestartPlatform final : public RestartPlatform {
public:
    explicit PosixRestartPlatform(std::function<void()> request_exit) : request_exit_(std::move(request_exit)) {}
    // The refusal is checked after the installer has been hashed, but before any copy, start or
    // exit request.
    Status can_install() override { return error(std::string(kInstallUnsupported)); }
    Result<fs::path> executable_path() override { return process::posix_processes().executable_path(); }
    std::uint32_t current_pid() override {
        return static_cast<std::uint32_t>(process::posix_processes().current_pid());
    }
    Status start_detached(const process::Command& command) override {
        auto started = process::posix_processes().start_detached(command);
        TRY(started);
        return {};
    }
    // An empty function makes this a no-op.
    void request_exit() override {
        if (request_exit_) request_exit_();
    }

private:
    std::function<void()> request_exit_;
};

}  // namespace

std::unique_ptr<HelperPlatform> system_helper_platform() { return std::make_unique<PosixHelperPlatform>(); }

std::unique_ptr<RestartPlatform> system_restart_platform(std::function<void()> request_exit) {
    return std::make_unique<PosixRestartPlatform>(std::move(request_exit));
}

// The status is discarded, as the procedure's outcome is shown nowhere.
void run_helper_mode(const std::string& installer, std::uint32_t pid, const std::string& app) {
    auto platform = system_helper_platform();
    (void)run_update_helper(*platform, installer, pid, app);
}

}  // namespace vantrel::updates
