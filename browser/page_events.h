#pragma once
// What tab pages and native page windows report and decide, independent of the webview:
// each page's backend forwards its notifications here and acts on the answers. Also the
// tab action table and the title rules.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "browser/navigation.h"
#include "browser/page_dialogs.h"
#include "shell/clock.h"
#include "shell/events.h"

namespace vantrel::browser {

inline constexpr std::string_view kDownloadBlockedReason =
    "Automatic download blocked. Use Download guard to assess, quarantine, scan, then release manually.";
inline constexpr std::string_view kUnknownAction = "Unknown browser action.";

inline constexpr size_t kMaxTabTitleChars = 120;
inline constexpr size_t kMaxWindowTitleChars = 80;

// A tab action: a script to evaluate in the page, or the webview's own reload.
struct TabAction {
    enum class Kind { Script, Reload } kind = Kind::Script;
    std::string_view script;  // Script only
};
// Exact, case-sensitive: "back", "forward", "reload", "stop", "mute", "unmute".
std::optional<TabAction> tab_action(std::string_view action);

// The tab title event's text: nullopt when the title is blank after trimming, otherwise
// its first 120 scalar values, untrimmed.
std::optional<std::string> tab_title(std::string_view title);

// A native page window's title: "Corvella Browser - " + the first 80 scalar values of the
// untrimmed page title; nullopt when the page title is blank.
std::optional<std::string> native_window_title(std::string_view page_title);

// Finished: a page is shown. Failed: the engine shows its error page instead (its reason in
// `error`, `certificate` when a certificate was refused). Stopped: the load ended without
// replacing the page, as when the address turned out to be a download.
enum class LoadPhase { Started, Finished, Failed, Stopped };

struct LoadFailure {
    std::string error;
    bool certificate = false;
};

// A browser key pressed while a tab's view had the focus, as the workspace names it
// ("Ctrl+T", "Alt+Left", "F5"); these are the only ones forwarded.
inline constexpr std::string_view kBrowserKeys[] = {
    "Ctrl+T",       "Ctrl+W",   "Ctrl+L",    "Ctrl+Tab", "Ctrl+Shift+Tab",
    "Ctrl+Shift+T", "Alt+Left", "Alt+Right", "F5",       "Ctrl+R"};

// The handlers of one tab page. Each holds the tab identifier as the workspace sent it
// when the page was built (a reused tab keeps its first handlers).
class TabEvents {
public:
    TabEvents(std::string tab_id, EventSink& events, const Clock& clock)
        : tab_id_(std::move(tab_id)), events_(events), clock_(clock) {}

    const std::string& tab_id() const { return tab_id_; }

    // A top-level navigation before it happens: true to let it proceed. An allowed navigation
    // is not reported yet: it may still turn into a download, which must never become the
    // tab's address or history. It is reported by on_committed once the page shows it.
    bool on_navigation(std::string_view address);
    // The page's address changed (a navigation committed, or the document changed its own
    // address): "browser-tab-navigated" for web and about: addresses, once per new address.
    void on_committed(std::string_view address);
    // A console line of the page. True when it is an element report of the inspector bridge
    // or picker carrying the page's `report_key` (then "browser-inspect-requested" went out).
    bool on_console_line(std::string_view line, std::string_view report_key);
    // A box of the page, already answered, for the panel to show: "browser-page-dialog"
    // with the kind, the text (at most 1,000 characters) and its number in the document.
    void on_dialog(DialogKind kind, std::string_view text, unsigned number);
    // A request for a new window, always refused.
    void on_new_window(std::string_view address);
    // A load notification. Returns false, emitting nothing, for loads of addresses that the
    // navigation rule cancels: the webview may still report those (a cancelled navigation
    // ends as a failed load), and they never put a page in the tab.
    bool on_load(std::string_view address, LoadPhase phase, const LoadFailure& failure = {});
    // A browser key pressed in the tab's view: "browser-tab-key" for the keys listed above.
    void on_key(std::string_view key);
    void on_title(std::string_view title);
    // A download the page started, always refused.
    void on_download(std::string_view address, std::string_view destination);

private:
    std::string tab_id_;
    EventSink& events_;
    const Clock& clock_;
    std::string committed_;
};

// The handlers of a native page window, holding its label. `log` writes one line to the
// standard error stream.
class NativePageEvents {
public:
    using Log = std::function<void(const std::string& line)>;
    NativePageEvents(std::string label, EventSink& events, const Clock& clock, Log log)
        : label_(std::move(label)), events_(events), clock_(clock), log_(std::move(log)) {}

    const std::string& label() const { return label_; }

    bool on_navigation(std::string_view address);
    void on_new_window(std::string_view address);
    // The window title to set, if any.
    std::optional<std::string> on_title(std::string_view title) { return native_window_title(title); }
    void on_download(std::string_view address, std::string_view destination);

private:
    std::string label_;
    EventSink& events_;
    const Clock& clock_;
    Log log_;
};

// The "download-blocked" payload, shared by tabs and native pages.
Json download_blocked_payload(std::string_view page_label, std::string_view address, std::string_view destination,
                              int64_t at);

}  // namespace vantrel::browser
