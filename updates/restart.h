#pragma once
// Handing over to the update helper: `restart_into_update` checks the installer, copies the
// running program to "corvella-update-helper-<ms>.exe" in the updates folder, starts that
// copy in helper mode and asks the application to close.
//
// Only an installer that this process downloaded and verified is ever handed over: its
// digest is recorded when the download is verified and the file is hashed again here, so a
// file that merely sits in the updates folder (a helper copy, a stray download, a file
// changed since) is never run.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/process/process.h"
#include "platform/result.h"
#include "shell/args.h"
#include "shell/clock.h"
#include "updates/verified.h"

namespace vantrel::updates {

inline constexpr std::string_view kOutsideUpdates = "Only downloaded Corvella updates can be applied.";
inline constexpr std::string_view kNotAnInstaller = "Only Windows installer files can be applied.";
inline constexpr std::string_view kNotVerified = "Only verified Corvella updates can be applied.";
inline constexpr std::string_view kInstallUnsupported = "Installing updates is not supported on this platform.";
inline constexpr std::string_view kHelperPrefix = "corvella-update-helper-";

class RestartPlatform {
public:
    virtual ~RestartPlatform() = default;
    // Whether this system can run the vendor's installers at all; the reason when not.
    virtual Status can_install() = 0;
    virtual Result<std::filesystem::path> executable_path() = 0;
    virtual std::uint32_t current_pid() = 0;
    virtual Status start_detached(const process::Command& command) = 0;
    // Closes the application after the reply has gone out, with exit status 0.
    virtual void request_exit() = 0;
};

struct UpdateRestart {
    std::string installer_path;
    std::string relaunch_path;
    bool started = true;

    Json to_json() const;
};

// True when `path` lies strictly inside `folder`; both canonical.
bool is_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// `clock` names the helper's copy.
Result<UpdateRestart> restart_into_update(RestartPlatform& platform, const Clock& clock,
                                          const VerifiedInstallers& verified,
                                          const std::filesystem::path& updates_folder, std::string_view installer_path);

}  // namespace vantrel::updates
