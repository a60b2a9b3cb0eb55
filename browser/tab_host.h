#pragma once
// The webview side of the tab commands: the shell's webviews by label. The Qt backend
// implements it; tests use a fake. Every method except on_ui_thread runs on the thread
// that owns the webviews. Failures carry the shell's own text.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/args.h"
#include "shell/dispatcher.h"

namespace vantrel::browser {

inline constexpr std::string_view kMainWindowUnavailable = "Main Corvella window unavailable.";
inline constexpr std::string_view kTabUnavailable = "Browser tab unavailable.";

// A tab webview to build: a child of the main window with the page handlers of one tab.
struct NewTab {
    std::string tab_id;     // as the workspace sent it; the handlers report this
    std::string label;      // "browser_" + sanitised identifier
    std::string url;        // first address
    std::string page_host;  // lower-cased host of the first address (the shield's page host)
    Bounds bounds;          // clamped, logical pixels
    bool visible = true;
};

// A top-level window with one webview for one HTTPS page.
struct NewNativePage {
    std::string label;
    std::string url;
    std::string title;
    int width = 1180;
    int height = 760;
    int min_width = 820;
    int min_height = 560;
};

// Where a script runs: with the page's own scripts (needed to replace the page's entry
// points), or in a world of its own that shares the document but none of the page's
// variables and functions, so the page can neither see nor alter what the script holds.
enum class ScriptWorld { Page, Isolated };

class TabHost {
public:
    virtual ~TabHost() = default;

    // Runs `work` on the webviews' thread and returns its reply. Called from worker
    // threads by async commands; on that thread itself it simply runs `work`.
    virtual Reply on_ui_thread(const std::function<Reply()>& work) = 0;

    virtual bool has_main_window() = 0;
    virtual bool exists(std::string_view label) = 0;
    // Builds a tab webview; it is hidden from the start when `visible` is false.
    virtual Status create_tab(const NewTab& tab) = 0;
    virtual Status navigate(std::string_view label, std::string_view url) = 0;
    virtual Status set_bounds(std::string_view label, const Bounds& bounds) = 0;
    virtual Status set_visible(std::string_view label, bool visible) = 0;
    // Evaluates a script in the page; does not wait for its outcome.
    virtual Status run_script(std::string_view label, std::string_view script, ScriptWorld world) = 0;
    virtual Status reload(std::string_view label) = 0;
    // Destroys the webview and forgets its label at once.
    virtual Status close(std::string_view label) = 0;
    // Fails with the shell's text when the label is taken or the window cannot be built.
    virtual Status open_native_page(const NewNativePage& page) = 0;
    // Every webview label: "main", tabs, the activity view, native page windows.
    virtual std::vector<std::string> labels() = 0;
};

}  // namespace vantrel::browser
