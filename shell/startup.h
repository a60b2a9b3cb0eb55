#pragma once
// Start-up mode selection from the argument vector, and the hand-off script that moves
// the main window from the loader page to the workspace.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/result.h"

namespace vantrel::startup {

inline constexpr std::string_view kUpdateHelperFlag = "--corvella-apply-update";
inline constexpr std::string_view kInvalidHelperArguments = "Invalid updater helper arguments.";

struct Interactive {};

struct UpdateHelper {
    std::string installer_path;
    uint32_t pid;
    std::string app_path;
};

// The helper flag was given but the helper cannot run; it ends at once (exit 0).
struct HelperRefused {
    std::string reason;
};

using Mode = std::variant<Interactive, UpdateHelper, HelperRefused>;

Mode select_mode(const std::vector<std::string>& argv);

// Digits only, no sign or blanks, within 0..4294967295.
bool parse_pid(std::string_view text, uint32_t& out);

inline constexpr std::string_view kRestartMarker = "cvNativeShellRestartVersion";

// The script evaluated in the main webview once the loader page has loaded.
std::string handoff_script(std::string_view version);

// The native record of the one-time reset: a file in the shell's data folder holding the
// version whose reset ran. With it, later starts open the workspace page directly instead of
// the loader page (the hand-off would only forward them); the page's own marker in local
// storage is still written by the hand-off script.
inline constexpr std::string_view kShellResetFile = "shell-reset-version";

// True when `file` holds exactly `version`; a missing or unreadable file is false.
bool shell_reset_recorded(const std::filesystem::path& file, std::string_view version);

// Writes `version` to `file` (through a temporary file and a rename), creating its folder.
Status record_shell_reset(const std::filesystem::path& file, std::string_view version);

// The main window's first address, relative to the app origin: the workspace page
// ("app.html?v=<version>&native=1") once this version's reset is recorded, else the loader.
std::string first_address(bool reset_recorded, std::string_view version);

// The web platform feature the workspace document relies on beyond what this engine enables
// by default: blocking="render" keeps the window from painting until the first-view script
// has run, so nothing is drawn (and copied to the window) while the workspace is loading.
// Engines that enable it already accept the switch as well.
inline constexpr std::string_view kRenderBlockingFeature = "BlockingAttribute";

// The engine's command-line flags (QTWEBENGINE_CHROMIUM_FLAGS) with `feature` in
// --enable-blink-features: added to the list the last such switch gives, or as a new switch.
// Flags that already name it come back unchanged.
std::string with_blink_feature(std::string_view flags, std::string_view feature);

// The hand-off runs only when a load of the main webview finished on the loader page;
// the workspace page must never be sent to itself again.
bool should_run_handoff(std::string_view webview_label, bool load_finished, std::string_view url_path);

}  // namespace vantrel::startup
