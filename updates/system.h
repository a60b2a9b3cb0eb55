#pragma once
// The program's own backends of the helper and the hand-over. The vendor's installers are
// Windows installers, which cannot run on the systems this program is built for: the
// hand-over refuses before anything is copied or closed, and a helper started by hand waits
// for the process (through /proc) and then ends without installing, logging or relaunching.
// A Windows backend would run the commands that helper.h builds (tasklist, msiexec or the
// installer, PowerShell) and read their output with its readers.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "updates/helper.h"
#include "updates/restart.h"

namespace vantrel::updates {

std::unique_ptr<HelperPlatform> system_helper_platform();
// `request_exit` closes the application once the reply has been delivered.
std::unique_ptr<RestartPlatform> system_restart_platform(std::function<void()> request_exit);

// The update helper mode of the program: runs the helper procedure; its outcome is not
// shown anywhere.
void run_helper_mode(const std::string& installer, std::uint32_t pid, const std::string& app);

}  // namespace vantrel::updates
