/*
 * Implements the tab commands over a TabHost, and a few address commands. Each handler parses its
 * arguments into a label, an address or bounds, returns the first failing step's error through
 * TRY, and then calls the host. Only create_tab moves its host calls to the webviews' thread, so
 * that the lookup and the creation cannot interleave. tab_record and runtime_metrics build JSON
 * replies, and register_browser_commands binds each handler to a copy of the deps.
 */
#include "browser/tab_commands.h"

#include "browser/navigation.h"
#include "browser/page_events.h"

namespace vantrel::browser {
namespace {

// The label of an existing tab, or the reply that ends the command.
Result<std::string> existing_tab(TabHost& host, std::string_view tab_id) {
    auto label = tab_label(tab_id);
    TRY(label);
    // A well-formed identifier whose tab is gone gives kTabUnavailable, the text the other
    // handlers here also use.
    if (!host.exists(*label)) return error(std::string(kTabUnavailable));
    return label;
}

Reply create_tab(const BrowserDeps& s, const Args& args) {
    const std::string tab_id = args.string("tabId");
    auto label = tab_label(tab_id);
    TRY(label);
    // The address is checked before the thread hop, so a refused input never reaches the webviews'
    // thread.
    auto address = tab_address(args.string("input"));
    TRY(address);
    const Bounds bounds = args.bounds("bounds");
    const bool visible = args.boolean("visible");

    // Lookup and creation happen in one step on the webviews' thread, so two creations of
    // the same tab in flight at once give one webview.
    return s.host.on_ui_thread([&]() -> Reply {
        TabHost& host = s.host;
        if (host.exists(*label)) {
            // Reuse: the handlers stay those of the first creation. A failing step ends the
            // command and leaves the earlier steps applied.
            TRY(host.navigate(*label, *address));
            TRY(host.set_bounds(*label, bounds));
            TRY(host.set_visible(*label, visible));
        } else {
            // The main window is needed only to build a new tab, since a tab is its child; reuse
            // works without it.
            if (!host.has_main_window()) return error(std::string(kMainWindowUnavailable));
            TRY(host.create_tab(NewTab{tab_id, *label, *address, page_host(*address), bounds, visible}));
        }
        return tab_record(tab_id, *label, *address);
    });
}

Reply navigate_tab(const BrowserDeps& s, const Args& args) {
    const std::string tab_id = args.string("tabId");
    auto label = tab_label(tab_id);
    TRY(label);
    auto address = tab_address(args.string("input"));
    TRY(address);
    if (!s.host.exists(*label)) return error(std::string(kTabUnavailable));
    TRY(s.host.navigate(*label, *address));
    return tab_record(tab_id, *label, *address);
}

Reply set_tab_bounds(const BrowserDeps& s, const Args& args) {
    auto label = existing_tab(s.host, args.string("tabId"));
    TRY(label);
    TRY(s.host.set_bounds(*label, args.bounds("bounds")));
    // Bounds are applied before visibility; if setting the bounds fails, the visibility stays as
    // it was.
    TRY(s.host.set_visible(*label, args.boolean("visible")));
    return Json();
}

Reply set_tab_visible(const BrowserDeps& s, const Args& args) {
    auto label = existing_tab(s.host, args.string("tabId"));
    TRY(label);
    TRY(s.host.set_visible(*label, args.boolean("visible")));
    return Json();
}

Reply close_tab(const BrowserDeps& s, const Args& args) {
    auto label = tab_label(args.string("tabId"));
    TRY(label);
    if (!s.host.exists(*label)) return Json();  // closing a missing tab succeeds
    TRY(s.host.close(*label));
    return Json();
}

Reply tab_action_command(const BrowserDeps& s, const Args& args) {
    auto label = existing_tab(s.host, args.string("tabId"));
    TRY(label);
    const auto action = tab_action(args.string("action"));
    if (!action) return error(std::string(kUnknownAction));
    // A reload needs no script; any other action runs its script in the page's world.
    const Status st = action->kind == TabAction::Kind::Reload
                          ? s.host.reload(*label)
                          : s.host.run_script(*label, action->script, ScriptWorld::Page);
    TRY(st);
    return Json();
}

Reply prepare_navigation(const Args& args) {
    Json record = Json::object();
    record["url"] = search_or_address(args.string("input"));
    // These flags are constants, the same for every input; only url depends on the input.
    record["downloads_blocked"] = true;
    record["external_execution_blocked"] = true;
    record["scan_required_before_save"] = true;
    return record;
}

Reply open_native_page(const BrowserDeps& s, const Args& args) {
    // The clock's time ends the planned label: input "what is a webview" at time 5 gives
    // page-duckduckgo-com-5.
    auto plan = plan_native_page(args.string("input"), s.clock.now_ms());
    TRY(plan);
    NewNativePage page;
    page.label = plan->label;
    page.url = plan->url;
    page.title = plan->title;
    // The host refuses a label that is already taken, and the command then fails with the shell's
    // text.
    TRY(s.host.open_native_page(page));
    Json record = Json::object();
    record["label"] = plan->label;
    record["url"] = plan->url;
    record["downloads_blocked"] = true;
    record["popups_blocked"] = true;
    return record;
}

Reply open_external_url(const BrowserDeps& s, const Args& args) {
    // Only an https address on the vendor host, with path / or one under /downloads/, passes;
    // anything else is refused before a process starts.
    auto address = official_external_address(args.string("input"), s.vendor_origin);
    TRY(address);
    // One argument vector element, no command interpreter; the browser is not waited for.
    auto started = s.processes.start_detached(process::Command{"xdg-open", {*address}, {}});
    TRY(started);
    return Json();
}

}  // namespace

Json tab_record(std::string_view tab_id, std::string_view label, std::string_view url) {
    Json record = Json::object();
    record["tab_id"] = tab_id;
    record["label"] = label;
    record["url"] = url;
    return record;
}

Json runtime_metrics(const Result<process::MemoryUsage>& memory, const std::vector<std::string>& labels) {
    uint64_t tabs = 0;
    // Tab webviews are counted by the browser_ prefix. For example, labels main, browser_a and
    // page-x-1 give webviews 3 and browser_webviews 1.
    for (const auto& label : labels)
        if (label.starts_with("browser_")) ++tabs;
    Json record = Json::object();
    // An unreadable memory result reports 0 for both byte counts, while the webview counts are
    // still filled in.
    record["working_set_bytes"] = memory ? memory->resident_bytes : 0;
    record["private_bytes"] = memory ? memory->private_bytes : 0;
    record["webviews"] = static_cast<uint64_t>(labels.size());
    record["browser_webviews"] = tabs;
    return record;
}

void register_browser_commands(Dispatcher& dispatcher, BrowserDeps deps) {
    auto add = [&](std::string_view name, auto fn) {
        dispatcher.add(name, [deps, fn](const Args& args) -> Reply { return fn(deps, args); });
    };
    add("browser_create_tab", create_tab);
    add("browser_navigate_tab", navigate_tab);
    add("browser_set_tab_bounds", set_tab_bounds);
    add("browser_set_tab_visible", set_tab_visible);
    add("browser_close_tab", close_tab);
    add("browser_tab_action", tab_action_command);
    add("open_native_page", open_native_page);
    add("open_external_url", open_external_url);
    // prepare_navigation takes no deps, so it is registered directly rather than through add.
    dispatcher.add("prepare_navigation", prepare_navigation);
    add("browser_runtime_metrics", [](const BrowserDeps& s, const Args&) -> Reply {
        return runtime_metrics(s.processes.memory_usage(s.processes.current_pid()), s.host.labels());
    });
}

}  // namespace vantrel::browser
