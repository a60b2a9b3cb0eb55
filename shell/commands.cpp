/*
 * Holds the fixed tables of commands and events and looks entries up by name. Each CommandSpec row
 * pairs a command name with its ordered argument list, a text describing its result, and whether
 * it runs synchronously or asynchronously. Each EventSpec pairs an event name with its field
 * names. check_arguments walks a row's argument list in order and takes the wording of its
 * rejection from type_name, while the lookups scan linearly and return the first row with a
 * matching name, or nullptr.
 */
#include "shell/commands.h"

#include <array>

namespace vantrel::commands {
namespace {

using enum ArgType;

// A zero-length span over a one-element array; the element is only storage and is never read.
constexpr ArgSpec kNone[] = {{"", String}};  // placeholder so every span has storage
constexpr std::span<const ArgSpec> none() { return std::span<const ArgSpec>(kNone, 0); }

// Argument order matters: check_arguments reports the first missing or mistyped key in this order,
// so a call with no arguments is told about tabId.
constexpr ArgSpec kCreateTab[] = {{"tabId", String}, {"input", String}, {"bounds", Bounds}, {"visible", Boolean}};
constexpr ArgSpec kTabInput[] = {{"tabId", String}, {"input", String}};
constexpr ArgSpec kTabBounds[] = {{"tabId", String}, {"bounds", Bounds}, {"visible", Boolean}};
constexpr ArgSpec kTabVisible[] = {{"tabId", String}, {"visible", Boolean}};
constexpr ArgSpec kTab[] = {{"tabId", String}};
constexpr ArgSpec kInput[] = {{"input", String}};
constexpr ArgSpec kTabAction[] = {{"tabId", String}, {"action", String}};
constexpr ArgSpec kTabExtension[] = {{"tabId", String}, {"extensionId", String}};
// permissions accepts an object of the five named booleans or an array of five booleans.
constexpr ArgSpec kTabPermissions[] = {{"tabId", String}, {"permissions", Permissions}};
constexpr ArgSpec kTabLogin[] = {{"tabId", String}, {"username", String}, {"password", String}};
constexpr ArgSpec kTabMode[] = {{"tabId", String}, {"mode", String}};
constexpr ArgSpec kIdInput[] = {{"id", String}, {"input", String}};
constexpr ArgSpec kIdAction[] = {{"id", String}, {"action", String}};
constexpr ArgSpec kPath[] = {{"path", String}};
constexpr ArgSpec kRelease[] = {{"path", String}, {"destinationDir", String}};
constexpr ArgSpec kEventList[] = {{"events", Array}};
constexpr ArgSpec kBoundsVisible[] = {{"bounds", Bounds}, {"visible", Boolean}};
constexpr ArgSpec kVisible[] = {{"visible", Boolean}};
constexpr ArgSpec kAiRequest[] = {{"request", Object}};
constexpr ArgSpec kProviderSecret[] = {{"provider", String}, {"secret", String}};
constexpr ArgSpec kProvider[] = {{"provider", String}};
constexpr ArgSpec kSecret[] = {{"secret", String}};
// A NullableString argument may be absent or null; the check skips it when it is absent.
constexpr ArgSpec kQuery[] = {{"query", NullableString}};
constexpr ArgSpec kPageId[] = {{"pageId", String}};
// expectedSha256 may be absent or null, while the two strings before it are required.
constexpr ArgSpec kUpdate[] = {{"downloadUrl", String}, {"latestVersion", String}, {"expectedSha256", NullableString}};
constexpr ArgSpec kInstaller[] = {{"installerPath", String}};
constexpr ArgSpec kChooseFolder[] = {{"title", String}, {"start", String}};

// Short names keep the table's mode column readable.
constexpr Mode S = Mode::Sync;
constexpr Mode A = Mode::Async;

// Each row gives the command name, its argument list, a description of what the command returns,
// and its mode. Rows using none() take no arguments, and check_arguments accepts any argument
// value for them. Rows that share an argument shape, such as those using kTab, point at the same
// array.
const std::array<CommandSpec, 53> kCommands{{
    {"browser_create_tab", kCreateTab, "tab record", A},
    {"browser_navigate_tab", kTabInput, "tab record", S},
    {"browser_set_tab_bounds", kTabBounds, "null", S},
    {"browser_set_tab_visible", kTabVisible, "null", S},
    {"browser_close_tab", kTab, "null", S},
    {"prepare_navigation", kInput, "navigation record", S},
    {"open_external_url", kInput, "null", S},
    {"open_native_page", kInput, "native page record", S},
    {"browser_tab_action", kTabAction, "null", S},
    {"browser_start_inspector", kTab, "null", S},
    {"browser_run_official_extension", kTabExtension, "null", S},
    {"browser_apply_site_permissions", kTabPermissions, "null", S},
    {"browser_save_login", kTabLogin, "null", S},
    {"browser_autofill_login", kTab, "string (the website host)", S},
    {"browser_runtime_metrics", none(), "metrics record", S},
    {"restart_after_shell_reset", none(), "null (the process exits first)", S},
    {"installed_app_version", none(), "string (the product version)", S},
    {"browser_set_shield_mode", kTabMode, "ShieldStatus", S},
    {"browser_shield_status", kTab, "ShieldStatus", S},
    {"browser_shield_list_status", none(), "ShieldListStatus", S},
    {"browser_update_shield_list", none(), "ShieldListStatus", A},
    {"assess_download_url", kInput, "DownloadAssessment", S},
    {"security_profile", none(), "security profile object", S},
    {"quarantine_download", kInput, "QuarantineResult", S},
    {"browser_start_managed_download", kIdInput, "ManagedDownloadProgress (final state)", A},
    {"browser_control_managed_download", kIdAction, "null", S},
    {"scan_local_file", kPath, "ScanReport", S},
    {"release_quarantined_file", kRelease, "ReleaseResult", S},
    {"scanner_status", none(), "ScannerStatus", S},
    {"default_download_folder", none(), "string (the user's Downloads folder)", S},
    {"choose_folder", kChooseFolder, "string (the chosen folder) or null (cancelled)", S},
    {"open_folder", kPath, "null", S},
    {"activity_load_events", none(), "array of stored events", S},
    {"activity_store_events", kEventList, "number of events stored", S},
    {"activity_clear_events", none(), "null", S},
    {"activity_create_view", kBoundsVisible, "null", S},
    {"activity_set_view_bounds", kBoundsVisible, "null", S},
    {"activity_set_view_visible", kVisible, "null", S},
    {"activity_push_events", kEventList, "null", S},
    {"browser_ai_generate", kAiRequest, "BrowserAiAnswer", A},
    {"browser_ai_save_secret", kProviderSecret, "BrowserSecretStatus", S},
    {"browser_ai_secret_status", kProvider, "BrowserSecretStatus", S},
    {"browser_ai_delete_secret", kProvider, "BrowserSecretStatus", S},
    {"browser_notion_save_secret", kSecret, "BrowserSecretStatus", S},
    {"browser_notion_secret_status", none(), "BrowserSecretStatus", S},
    {"browser_notion_delete_secret", none(), "BrowserSecretStatus", S},
    {"browser_ollama_models", none(), "object with models", A},
    {"browser_ollama_ensure_started", none(), "object with running and started", A},
    {"browser_notion_search", kQuery, "Notion's search response", A},
    {"browser_notion_page", kPageId, "page object with its blocks", A},
    {"browser_capture_page", kInput, "BrowserWebClip", A},
    {"download_official_update", kUpdate, "OfficialUpdateDownload", A},
    {"restart_into_update", kInstaller, "UpdateRestart", S},
}};

// Field names of each event's payload, in order; the field names use underscores, while the event
// names below use hyphens.
constexpr std::string_view kTabLoad[] = {"tab_id", "url", "phase", "error", "certificate"};
constexpr std::string_view kTabKey[] = {"tab_id", "key"};
constexpr std::string_view kTabTitle[] = {"tab_id", "title"};
constexpr std::string_view kTabNavigated[] = {"tab_id", "url"};
constexpr std::string_view kPopup[] = {"source_tab_id", "url"};
constexpr std::string_view kPageNavigated[] = {"page_label", "url", "at"};
constexpr std::string_view kDownloadBlocked[] = {"page_label", "url", "destination", "blocked_at", "reason"};
constexpr std::string_view kInspect[] = {"tab_id", "selector"};
constexpr std::string_view kDownloadProgress[] = {"id",         "url",   "file_name", "path",   "state",
                                                  "downloaded", "total", "progress",  "message"};
constexpr std::string_view kUpdateProgress[] = {"status", "downloaded", "total", "percent", "message"};

// Each row pairs an event name with one of the field lists above.
const std::array<EventSpec, 10> kEvents{{
    {"browser-tab-load", kTabLoad},
    {"browser-tab-title", kTabTitle},
    {"browser-tab-navigated", kTabNavigated},
    {"browser-popup-requested", kPopup},
    {"page-navigated", kPageNavigated},
    {"download-blocked", kDownloadBlocked},
    {"browser-inspect-requested", kInspect},
    {"browser-download-progress", kDownloadProgress},
    {"native-update-progress", kUpdateProgress},
    {"browser-tab-key", kTabKey},
}};

}  // namespace

// Spans over the static tables, valid for the whole run of the program.
std::span<const CommandSpec> all_commands() { return kCommands; }
std::span<const EventSpec> all_events() { return kEvents; }

// A linear scan over the 53 rows; the returned pointer stays valid for the whole run, and an
// unknown name gives nullptr.
const CommandSpec* find_command(std::string_view name) {
    for (const auto& c : kCommands)
        if (c.name == name) return &c;
    return nullptr;
}

// The same scan over the ten event rows.
const EventSpec* find_event(std::string_view name) {
    for (const auto& e : kEvents)
        if (e.name == name) return &e;
    return nullptr;
}

// Each phrase follows "to be " in check_arguments' rejection message, which is why every one
// starts with an article.
std::string_view type_name(ArgType type) {
    switch (type) {
        case String: return "a string";
        case Boolean: return "a boolean";
        case Object: return "an object";
        case Array: return "an array";
        case Bounds: return "an object {x, y, width, height} or an array of four numbers";
        case Permissions: return "an object of five booleans or an array of five booleans";
        case NullableString: return "a string or null";
    }
    // Reached only for a value outside the enumerators.
    return "value";
}

// Any value other than Sync reads as "async".
std::string_view mode_name(Mode mode) { return mode == Mode::Sync ? "sync" : "async"; }

}  // namespace vantrel::commands
