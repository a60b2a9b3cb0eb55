#pragma once
// Start-up mode selection from the argument vector, and the hand-off script that moves
// the main window from the loader page to the workspace.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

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

// The hand-off runs only when a load of the main webview finished on the loader page;
// the workspace page must never be sent to itself again.
bool should_run_handoff(std::string_view webview_label, bool load_finished, std::string_view url_path);

}  // namespace vantrel::startup
