#pragma once
// The browser's Qt backend: tab pages laid over the workspace, native page windows,
// page-started downloads, the page tools' report scheme and the tab host behind the
// browser commands. Tab pages are QWebEnginePage subclasses on the shared profile.
#include <QString>

#include <functional>

class QWebEnginePage;

namespace vantrel::browser {
class TabHost;
}

namespace vantrel::app {

struct ShellServices;

// Registers the "corvella-inspect" scheme, so that navigations to report addresses reach
// the tab navigation handler. Must run before the QApplication exists.
void register_inspect_scheme();

// Installs the browser commands and routes the profile's downloads by the page that
// started them: tab and native pages are refused and reported, the workspace page's own
// exports are saved.
void install_browser(ShellServices& services);

// What a hook learns about a tab page.
struct TabPageInfo {
    QString tab_id;     // the identifier as the workspace sent it at creation
    QString label;      // "browser_<sanitised id>"
    QString page_host;  // lower-cased host of the first address
};

// Seams for other rooms. Hooks run on the user-interface thread; add them while rooms are
// installed, before the first tab exists.
using TabPageHook = std::function<void(const TabPageInfo&, QWebEnginePage&)>;
// When a tab page has been built, before its first load: the place for a per-page request
// filter (QWebEnginePage::setUrlRequestInterceptor).
void on_tab_page_created(TabPageHook hook);
// After each "finished" load event of a tab: the place for scripts that must run in every
// loaded document, such as the inspector bridge.
void on_tab_load_finished(TabPageHook hook);

// The tab host behind the browser commands (find a tab, evaluate a script in it), for
// other rooms' tab commands. Valid once install_browser has run, on the UI thread.
browser::TabHost& tab_host();

}  // namespace vantrel::app
