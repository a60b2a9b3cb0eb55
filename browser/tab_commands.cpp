#include "browser/tab_commands.h"

#include "browser/navigation.h"
#include "browser/page_events.h"

namespace vantrel::browser {
namespace {

Error failed(const Status& status) { return Error{status.error()}; }

// The label of an existing tab, or the reply that ends the command.
Result<std::string> existing_tab(TabHost& host, std::string_view tab_id) {
    auto label = tab_label(tab_id);
    if (!label) return label;
    if (!host.exists(*label)) return error(std::string(kTabUnavailable));
    return label;
}

Reply create_tab(const BrowserServices& s, const Args& args) {
    const std::string tab_id = args.string("tabId");
    auto label = tab_label(tab_id);
    if (!label) return Error{label.error()};
    auto address = tab_address(args.string("input"));
    if (!address) return Error{address.error()};
    const Bounds bounds = args.bounds("bounds");
    const bool visible = args.boolean("visible");

    // Lookup and creation happen in one step on the webviews' thread, so two creations of
    // the same tab in flight at once give one webview.
    return s.host.on_ui_thread([&]() -> Reply {
        TabHost& host = s.host;
        if (host.exists(*label)) {
            // Reuse: the handlers stay those of the first creation. A failing step ends the
            // command and leaves the earlier steps applied.
            if (auto st = host.navigate(*label, *address); !st) return failed(st);
            if (auto st = host.set_bounds(*label, bounds); !st) return failed(st);
            if (auto st = host.set_visible(*label, visible); !st) return failed(st);
        } else {
            if (!host.has_main_window()) return error(std::string(kMainWindowUnavailable));
            if (auto st = host.create_tab(NewTab{tab_id, *label, *address, page_host(*address), bounds, visible}); !st)
                return failed(st);
        }
        return tab_record(tab_id, *label, *address);
    });
}

Reply navigate_tab(const BrowserServices& s, const Args& args) {
    const std::string tab_id = args.string("tabId");
    auto label = tab_label(tab_id);
    if (!label) return Error{label.error()};
    auto address = tab_address(args.string("input"));
    if (!address) return Error{address.error()};
    if (!s.host.exists(*label)) return error(std::string(kTabUnavailable));
    if (auto st = s.host.navigate(*label, *address); !st) return failed(st);
    return tab_record(tab_id, *label, *address);
}

Reply set_tab_bounds(const BrowserServices& s, const Args& args) {
    auto label = existing_tab(s.host, args.string("tabId"));
    if (!label) return Error{label.error()};
    if (auto st = s.host.set_bounds(*label, args.bounds("bounds")); !st) return failed(st);
    if (auto st = s.host.set_visible(*label, args.boolean("visible")); !st) return failed(st);
    return Json();
}

Reply set_tab_visible(const BrowserServices& s, const Args& args) {
    auto label = existing_tab(s.host, args.string("tabId"));
    if (!label) return Error{label.error()};
    if (auto st = s.host.set_visible(*label, args.boolean("visible")); !st) return failed(st);
    return Json();
}

Reply close_tab(const BrowserServices& s, const Args& args) {
    auto label = tab_label(args.string("tabId"));
    if (!label) return Error{label.error()};
    if (!s.host.exists(*label)) return Json();  // closing a missing tab succeeds
    if (auto st = s.host.close(*label); !st) return failed(st);
    return Json();
}

Reply tab_action_command(const BrowserServices& s, const Args& args) {
    auto label = existing_tab(s.host, args.string("tabId"));
    if (!label) return Error{label.error()};
    const auto action = tab_action(args.string("action"));
    if (!action) return error(std::string(kUnknownAction));
    const Status st = action->kind == TabAction::Kind::Reload ? s.host.reload(*label)
                                                              : s.host.run_script(*label, action->script);
    if (!st) return failed(st);
    return Json();
}

Reply prepare_navigation(const Args& args) {
    Json record = Json::object();
    record["url"] = search_or_address(args.string("input"));
    record["downloads_blocked"] = true;
    record["external_execution_blocked"] = true;
    record["scan_required_before_save"] = true;
    return record;
}

Reply open_native_page(const BrowserServices& s, const Args& args) {
    auto plan = plan_native_page(args.string("input"), s.clock.now_ms());
    if (!plan) return Error{plan.error()};
    NewNativePage page;
    page.label = plan->label;
    page.url = plan->url;
    page.title = plan->title;
    if (auto st = s.host.open_native_page(page); !st) return failed(st);
    Json record = Json::object();
    record["label"] = plan->label;
    record["url"] = plan->url;
    record["downloads_blocked"] = true;
    record["popups_blocked"] = true;
    return record;
}

Reply open_external_url(const BrowserServices& s, const Args& args) {
    auto address = official_external_address(args.string("input"), s.vendor_origin);
    if (!address) return Error{address.error()};
    // One argument vector element, no command interpreter; the browser is not waited for.
    auto started = s.processes.start_detached(process::Command{"xdg-open", {*address}, {}});
    if (!started) return Error{started.error()};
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
    for (const auto& label : labels)
        if (label.starts_with("browser_")) ++tabs;
    Json record = Json::object();
    record["working_set_bytes"] = memory ? memory->resident_bytes : 0;
    record["private_bytes"] = memory ? memory->private_bytes : 0;
    record["webviews"] = static_cast<uint64_t>(labels.size());
    record["browser_webviews"] = tabs;
    return record;
}

void register_commands(Dispatcher& dispatcher, BrowserServices services) {
    auto add = [&](std::string_view name, auto fn) {
        dispatcher.add(name, [services, fn](const Args& args) -> Reply { return fn(services, args); });
    };
    add("browser_create_tab", create_tab);
    add("browser_navigate_tab", navigate_tab);
    add("browser_set_tab_bounds", set_tab_bounds);
    add("browser_set_tab_visible", set_tab_visible);
    add("browser_close_tab", close_tab);
    add("browser_tab_action", tab_action_command);
    add("open_native_page", open_native_page);
    add("open_external_url", open_external_url);
    dispatcher.add("prepare_navigation", prepare_navigation);
    add("browser_runtime_metrics", [](const BrowserServices& s, const Args&) -> Reply {
        return runtime_metrics(s.processes.memory_usage(s.processes.current_pid()), s.host.labels());
    });
}

}  // namespace vantrel::browser
