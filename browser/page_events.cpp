/*
 * Turns a page's webview notifications into workspace events and navigation answers. TabEvents
 * tags each event with the tab identifier, NativePageEvents with the window label, and both take
 * times from the shared clock. A tab checks addresses with the tab rule before navigating and
 * again at commit and load, and it remembers the last address it reported. A native window reports
 * an allowed navigation at once and writes refused popups and downloads to its log. The action
 * table and the title rules are plain lookups.
 */
#include "browser/page_events.h"

#include <array>
#include <utility>

#include "browser/page_scripts.h"
#include "platform/text/text.h"

namespace vantrel::browser {
namespace {

constexpr std::string_view kTitlePrefix = "Corvella Browser - ";

// Six entries searched in order; reload carries no script because the webview's own reload is
// used.
constexpr std::array<std::pair<std::string_view, TabAction>, 6> kActions{{
    {"back", {TabAction::Kind::Script, "history.back()"}},
    {"forward", {TabAction::Kind::Script, "history.forward()"}},
    {"reload", {TabAction::Kind::Reload, {}}},
    {"stop", {TabAction::Kind::Script, "window.stop()"}},
    {"mute",
     {TabAction::Kind::Script, "document.querySelectorAll('audio,video').forEach((node) => { node.muted = true; });"}},
    {"unmute",
     {TabAction::Kind::Script, "document.querySelectorAll('audio,video').forEach((node) => { node.muted = false; });"}},
}};

bool blank(std::string_view s) { return text::trim_white_space(s).empty(); }

}  // namespace

// Linear exact match, so "Back" or " back" returns nullopt.
std::optional<TabAction> tab_action(std::string_view action) {
    for (const auto& [name, effect] : kActions)
        if (name == action) return effect;
    return std::nullopt;
}

std::optional<std::string> tab_title(std::string_view title) {
    if (blank(title)) return std::nullopt;
    // Blankness is judged on the trimmed text, but the untrimmed title is what gets cut and
    // returned.
    return text::cut_scalar_values(title, kMaxTabTitleChars);
}

std::optional<std::string> native_window_title(std::string_view page_title) {
    if (blank(page_title)) return std::nullopt;
    return std::string(kTitlePrefix) + text::cut_scalar_values(page_title, kMaxWindowTitleChars);
}

Json download_blocked_payload(std::string_view page_label, std::string_view address, std::string_view destination,
                              int64_t at) {
    Json payload = Json::object();
    payload["page_label"] = page_label;
    payload["url"] = address;
    payload["destination"] = destination;
    payload["blocked_at"] = at;
    payload["reason"] = kDownloadBlockedReason;
    return payload;
}

bool TabEvents::on_navigation(std::string_view address) {
    const TabNavigation decision = decide_tab_navigation(address);
    switch (decision.action) {
        case TabNavigation::Action::Allow: return true;
        case TabNavigation::Action::Cancel: return false;
    }
    // Reached only for a value outside the two actions; cancelling is the default.
    return false;
}

bool TabEvents::on_console_line(std::string_view line, std::string_view report_key) {
    auto selector = inspect_report_selector(line, report_key);
    if (!selector) return false;
    events_.send("browser-inspect-requested", Json{{"tab_id", tab_id_}, {"selector", *selector}});
    return true;
}

void TabEvents::on_dialog(DialogKind kind, std::string_view text, unsigned number) {
    // Any kind other than confirm and prompt, the leave-page question included, is sent as
    // "alert".
    const char* name = kind == DialogKind::Confirm ? "confirm" : kind == DialogKind::Prompt ? "prompt" : "alert";
    events_.send("browser-page-dialog", Json{{"tab_id", tab_id_},
                                             {"kind", name},
                                             {"message", text::cut_scalar_values(text::to_valid_utf8(text), 1000)},
                                             {"number", number}});
}

void TabEvents::on_committed(std::string_view address) {
    // committed_ changes only for allowed addresses. After A, then a cancelled X, then A again,
    // the second A is not reported.
    if (address.empty() || address == committed_) return;
    if (decide_tab_navigation(address).action != TabNavigation::Action::Allow) return;
    committed_ = std::string(address);
    events_.send("browser-tab-navigated", Json{{"tab_id", tab_id_}, {"url", address}});
}

void TabEvents::on_key(std::string_view key) {
    // Exact, case-sensitive match against the ten listed names; any other key is dropped without
    // an event.
    for (std::string_view known : kBrowserKeys)
        if (known == key) {
            events_.send("browser-tab-key", Json{{"tab_id", tab_id_}, {"key", key}});
            return;
        }
}

void TabEvents::on_new_window(std::string_view address) {
    events_.send("browser-popup-requested", Json{{"source_tab_id", tab_id_}, {"url", address}});
}

bool TabEvents::on_load(std::string_view address, LoadPhase phase, const LoadFailure& failure) {
    if (decide_tab_navigation(address).action != TabNavigation::Action::Allow) return false;
    const char* name = phase == LoadPhase::Started    ? "started"
                       : phase == LoadPhase::Finished ? "finished"
                       : phase == LoadPhase::Failed   ? "failed"
                                                      : "stopped";
    Json payload{{"tab_id", tab_id_}, {"url", address}, {"phase", name}};
    // Only a failed load carries the error text and the certificate flag; the other phases ignore
    // failure.
    if (phase == LoadPhase::Failed) {
        payload["error"] = text::to_valid_utf8(failure.error);
        payload["certificate"] = failure.certificate;
    }
    events_.send("browser-tab-load", payload);
    return true;
}

void TabEvents::on_title(std::string_view title) {
    if (auto cut = tab_title(title)) events_.send("browser-tab-title", Json{{"tab_id", tab_id_}, {"title", *cut}});
}

void TabEvents::on_download(std::string_view address, std::string_view destination) {
    // The tab identifier fills the payload's page_label field, and the time is read when the
    // download is reported.
    events_.send("download-blocked", download_blocked_payload(tab_id_, address, destination, clock_.now_ms()));
}

bool NativePageEvents::on_navigation(std::string_view address) {
    if (!native_page_allows(address)) return false;
    // Unlike a tab, a native window reports the navigation as soon as it is allowed, stamped with
    // the current time.
    events_.send("page-navigated", Json{{"page_label", label_}, {"url", address}, {"at", clock_.now_ms()}});
    return true;
}

void NativePageEvents::on_new_window(std::string_view address) {
    // An empty log function leaves the popup refusal unrecorded, and no event is sent for it.
    if (log_) log_("Blocked popup from " + label_ + " to " + std::string(address));
}

void NativePageEvents::on_download(std::string_view address, std::string_view destination) {
    events_.send("download-blocked", download_blocked_payload(label_, address, destination, clock_.now_ms()));
    if (log_)
        log_("Blocked automatic download in " + label_ + ": " + std::string(address) + " -> " +
             std::string(destination));
}

}  // namespace vantrel::browser
