#pragma once
// The browser's commands over a TabHost: tab lifecycle, tab actions, the address
// commands, the system-browser hand-over and runtime metrics.
#include <string_view>

#include "browser/tab_host.h"
#include "platform/process/process.h"
#include "shell/clock.h"
#include "shell/dispatcher.h"

namespace vantrel::browser {

// What the commands use. The referenced objects must outlive the dispatcher.
struct BrowserDeps {
    TabHost& host;
    const Clock& clock;
    process::Processes& processes;   // xdg-open and memory counters
    std::string_view vendor_origin;  // the only host open_external_url hands over
};

// The tab record of create and navigate replies.
Json tab_record(std::string_view tab_id, std::string_view label, std::string_view url);

// Memory and webview counts. Working set = VmRSS; private bytes = RssAnon + VmSwap (the
// process's own anonymous memory, resident or swapped out); 0 when unreadable.
Json runtime_metrics(const Result<process::MemoryUsage>& memory, const std::vector<std::string>& labels);

// Registers browser_create_tab, browser_navigate_tab, browser_set_tab_bounds,
// browser_set_tab_visible, browser_close_tab, browser_tab_action, prepare_navigation,
// open_native_page, open_external_url and browser_runtime_metrics.
void register_browser_commands(Dispatcher& dispatcher, BrowserDeps deps);

}  // namespace vantrel::browser
