#pragma once
// The browser's Qt backend: tab pages laid over the workspace, native page windows,
// page-started downloads, the page tools' report scheme and the tab host behind the
// browser commands. Tab pages are QWebEnginePage subclasses on the shared profile.
#include <QString>

#include <functional>
#include <memory>

class QWebEnginePage;
class QWebEngineProfile;

namespace vantrel {
class Clock;
class EventSink;
}  // namespace vantrel

namespace vantrel::browser {
class TabHost;
}

namespace vantrel::app {

class WebviewRegistry;

// What a hook learns about a tab page.
struct TabPageInfo {
    QString tab_id;     // the identifier as the workspace sent it at creation
    QString label;      // "browser_<sanitised id>"
    QString page_host;  // lower-cased host of the first address
    // Random per page; the inspector bridge and picker sign their reports with it.
    std::string report_key;
};

// Hooks run on the user-interface thread; add them while the commands are registered,
// before the first tab exists.
using TabPageHook = std::function<void(const TabPageInfo&, QWebEnginePage&)>;

// The tabs and native page windows of the program. Serves the report scheme on the
// profile and routes the profile's downloads by the page that started them: tab and native
// pages are refused and reported, the workspace page's own exports are saved. Everything
// it is given must outlive it.
class BrowserTabs {
public:
    BrowserTabs(WebviewRegistry& registry, QWebEngineProfile& profile, EventSink& events, const Clock& clock);
    ~BrowserTabs();
    BrowserTabs(const BrowserTabs&) = delete;
    BrowserTabs& operator=(const BrowserTabs&) = delete;

    // The tab host behind the browser commands and the other features' tab commands.
    browser::TabHost& host();

    // When a tab page has been built, before its first load: the place for a per-page
    // request filter (QWebEnginePage::setUrlRequestInterceptor).
    void on_tab_page_created(TabPageHook hook);
    // After each "finished" load event of a tab: the place for scripts that must run in
    // every loaded document, such as the inspector bridge.
    void on_tab_load_finished(TabPageHook hook);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::app
