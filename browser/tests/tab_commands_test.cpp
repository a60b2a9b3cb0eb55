/*
 * Tests the browser command handlers that register_browser_commands adds to a Dispatcher. The
 * shell and the process table are replaced by fakes. Each test calls commands by name through
 * `call`, which folds a rejection into {"error": text], then checks what FakeHost recorded per
 * webview label or what FakeProcesses started. FakeHost fails only the one operation named in
 * `refuse`, so a test can stop a command part-way and see which earlier steps stuck. SetUp
 * registers the commands before every test, so each test starts with no tabs and only the "main"
 * label.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "browser/tab_commands.h"
#include "browser/tests/fakes.h"
#include "shell/testing/dispatch.h"

using namespace vantrel;
using namespace vantrel::browser;

namespace {

// Webviews by label, as the shell would hold them. `refuse` makes one operation fail with
// the shell's text.
struct FakeHost final : TabHost {
    // What a shell webview would hold. `urls` keeps every navigation in order, and its first entry
    // is the address the tab was created with.
    struct Tab {
        NewTab created;  // what the tab was built with (its handlers' identifier and page host)
        std::vector<std::string> urls;
        Bounds bounds;
        bool visible = true;
        std::vector<std::string> scripts;
        int reloads = 0;
    };
    // The transparent comparator lets `count`, `find` and `at` take a std::string_view label
    // without building a std::string.
    std::map<std::string, Tab, std::less<>> tabs;
    std::vector<NewNativePage> windows;
    // Labels of webviews that are not browser tabs. exists() and labels() count them together with
    // `tabs`.
    std::set<std::string, std::less<>> other_labels{"main"};
    bool main_window = true;
    // Matched against the literal each operation passes to refusal(): "create", "navigate",
    // "resize", "show", "evaluate", "reload" or "close". Every literal is non-empty, so an empty
    // value refuses nothing.
    std::string refuse;  // operation name
    // True only while on_ui_thread runs its work, so create_tab can check that it was reached from
    // inside that work.
    bool in_ui_work = false;

    Status refusal(std::string_view op) {
        if (refuse == op) return error("The shell refused to " + std::string(op) + ".");
        return {};
    }
    // Runs the work synchronously on the calling thread, raising the flag just for its duration.
    Reply on_ui_thread(const std::function<Reply()>& work) override {
        in_ui_work = true;
        Reply r = work();
        in_ui_work = false;
        return r;
    }
    bool has_main_window() override { return main_window; }
    bool exists(std::string_view label) override { return tabs.count(label) || other_labels.count(label); }
    Status create_tab(const NewTab& tab) override {
        EXPECT_TRUE(in_ui_work) << "tab creation must run on the webviews' thread";
        TRY(refusal("create"));
        // Assigning through operator[] replaces any tab already at that label. The creation
        // address becomes the first entry of `urls`.
        tabs[tab.label] = Tab{tab, {tab.url}, tab.bounds, tab.visible, {}, 0};
        return {};
    }
    Status navigate(std::string_view label, std::string_view url) override {
        TRY(refusal("navigate"));
        // find(label)->second needs the label to be present, so the command layer must have
        // checked exists() first. A missing label would dereference end().
        tabs.find(label)->second.urls.emplace_back(url);
        return {};
    }
    Status set_bounds(std::string_view label, const Bounds& b) override {
        TRY(refusal("resize"));
        tabs.find(label)->second.bounds = b;
        return {};
    }
    Status set_visible(std::string_view label, bool visible) override {
        TRY(refusal("show"));
        tabs.find(label)->second.visible = visible;
        return {};
    }
    Status run_script(std::string_view label, std::string_view script, ScriptWorld) override {
        TRY(refusal("evaluate"));
        tabs.find(label)->second.scripts.emplace_back(script);
        return {};
    }
    Status reload(std::string_view label) override {
        TRY(refusal("reload"));
        ++tabs.find(label)->second.reloads;
        return {};
    }
    Status close(std::string_view label) override {
        TRY(refusal("close"));
        tabs.erase(tabs.find(label));
        return {};
    }
    Status open_native_page(const NewNativePage& page) override {
        // Rejects a label already used by a tab or by any other webview. NativePages relies on
        // this when two calls produce the same label in the same millisecond.
        if (exists(page.label)) return error("A webview labelled \"" + page.label + "\" already exists.");
        windows.push_back(page);
        other_labels.insert(page.label);
        return {};
    }
    // The other labels come first, in set order, followed by the tab labels in map order.
    // RuntimeMetrics counts this list.
    std::vector<std::string> labels() override {
        std::vector<std::string> all(other_labels.begin(), other_labels.end());
        for (const auto& [label, tab] : tabs) all.push_back(label);
        return all;
    }
};

// Records detached starts and returns a preset memory reading. Its other operations are either
// unused or return fixed values.
struct FakeProcesses final : process::Processes {
    std::vector<process::Command> started;
    std::string start_failure;
    // 200 << 20 is 209715200 working-set bytes and 150 << 20 is 157286400 private bytes, the
    // numbers RuntimeMetrics expects.
    Result<process::MemoryUsage> memory = process::MemoryUsage{200 << 20, 150 << 20};

    // When `start_failure` is non-empty, it is returned as the error text and nothing is recorded.
    // Otherwise the command is recorded and pid 4242 is returned.
    Result<int> start_detached(const process::Command& c) override {
        if (!start_failure.empty()) return error(start_failure);
        started.push_back(c);
        return 4242;
    }
    Result<process::RunOutput> run(const process::Command&, const process::RunLimits&) override {
        return error("not used");
    }
    bool is_running(int) override { return false; }
    int current_pid() override { return 77; }
    Result<std::filesystem::path> executable_path() override { return error("not used"); }
    process::EnvLookup environment(std::string_view) override { return {}; }
    std::filesystem::path temp_dir() override { return "/tmp"; }
    // Checks that the metrics command asks about the current process, whose pid current_pid()
    // reports as 77.
    Result<process::MemoryUsage> memory_usage(int pid) override {
        EXPECT_EQ(pid, 77);
        return memory;
    }
};

class BrowserCommands : public ::testing::Test {
protected:
    FakeHost host;
    FakeProcesses processes;
    fakes::FixedClock clock;
    doubles::InlineExecutor executor;
    // call() reads the responder right after dispatch_value returns, so this relies on the
    // executor finishing the work before returning.
    Dispatcher dispatcher{executor};

    void SetUp() override {
        // The origin passed here decides which external links are accepted.
        // ExternalLinksGoToXdgOpenAsOneArgument opens an address under it and refuses one on
        // another host.
        register_browser_commands(dispatcher, BrowserDeps{host, clock, processes, "https://vantrel.app"});
    }

    // The reply as JSON, or the rejection text as a JSON string under "error".
    Json call(std::string_view command, Json args) {
        // A fresh capture for each call, so no reply leaks from one call into the next.
        auto responder = std::make_shared<doubles::CapturedReply>();
        dispatcher.dispatch_value(command, std::move(args), responder);
        if (responder->rejection) return Json{{"error", *responder->rejection}};
        // When there is neither a rejection nor a result, the test fails and the call yields null
        // Json.
        EXPECT_TRUE(responder->result.has_value()) << command;
        return responder->result.value_or(Json());
    }
    static Json err(std::string_view message) { return Json{{"error", message}}; }
    static Json record(std::string_view id, std::string_view label, std::string_view url) {
        // Delegates to the production tab_record, so the expected replies follow its shape.
        return tab_record(id, label, url);
    }
    // The default bounds {10, 20, 300, 200} and visible=true are the values
    // AFailingReuseStepKeepsTheEarlierSteps expects to remain after its refused resize.
    Json create(std::string_view id, std::string_view input,
                Json bounds = {{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}}, bool visible = true) {
        return call("browser_create_tab", {{"tabId", id}, {"input", input}, {"bounds", bounds}, {"visible", visible}});
    }
};

}  // namespace

TEST_F(BrowserCommands, CreateBuildsAClampedTabWithTheFirstAddressHost) {
    EXPECT_EQ(create("news 1", "News.Example.COM/a", Json::parse(R"({"x":-20,"y":5,"width":0,"height":300})"), false),
              record("news 1", "browser_news_1", "https://news.example.com/a"));
    const auto& tab = host.tabs.at("browser_news_1");
    EXPECT_EQ(tab.created.tab_id, "news 1");
    EXPECT_EQ(tab.created.page_host, "news.example.com");
    EXPECT_EQ(tab.urls, std::vector<std::string>{"https://news.example.com/a"});
    EXPECT_EQ(tab.bounds, (Bounds{0, 5, 1, 300}));
    EXPECT_FALSE(tab.visible);
}

// "a b" and "a_b" both map to "browser_a_b". Bounds given as the array [1, 2, 3, 4] are read as x,
// y, width, height. The reply echoes the second id, but `created` still holds the first creation's
// id and host.
TEST_F(BrowserCommands, CreateAgainReusesTheWebviewAndKeepsItsHandlers) {
    create("a b", "first.example");
    // Same label after sanitising: the same webview, navigated, moved and hidden.
    EXPECT_EQ(create("a_b", "second.example", Json::array({1, 2, 3, 4}), false),
              record("a_b", "browser_a_b", "https://second.example/"));
    ASSERT_EQ(host.tabs.size(), 1u);
    const auto& tab = host.tabs.at("browser_a_b");
    EXPECT_EQ(tab.created.tab_id, "a b");  // the handlers of the first creation stay
    EXPECT_EQ(tab.created.page_host, "first.example");
    EXPECT_EQ(tab.urls, (std::vector<std::string>{"https://first.example/", "https://second.example/"}));
    EXPECT_EQ(tab.bounds, (Bounds{1, 2, 3, 4}));
    EXPECT_FALSE(tab.visible);
}

// The reuse path navigates first and then resizes. Because the resize is refused, the new URL
// stays and the old bounds remain. Visibility stays true although false was asked, so the
// visibility step comes after the resize and is skipped.
TEST_F(BrowserCommands, AFailingReuseStepKeepsTheEarlierSteps) {
    create("t", "first.example");
    host.refuse = "resize";
    EXPECT_EQ(create("t", "second.example", Json::array({1, 2, 3, 4}), false), err("The shell refused to resize."));
    const auto& tab = host.tabs.at("browser_t");
    EXPECT_EQ(tab.urls.back(), "https://second.example/");
    EXPECT_EQ(tab.bounds, (Bounds{10, 20, 300, 200}));
    EXPECT_TRUE(tab.visible);
}

// Each refusal must leave no tab behind. The identifier limit is 80 characters: 81 is refused here
// and 80 is accepted after the loop. An address with a port and no scheme gets the scheme message.
TEST_F(BrowserCommands, CreateRefusals) {
    struct Case {
        std::string id;
        std::string input;
        bool main_window;
        std::string refuse;
        std::string message;
    };
    const Case cases[] = {
        {"", "example.com", true, "", "Invalid browser tab identifier."},
        {std::string(81, 'x'), "example.com", true, "", "Invalid browser tab identifier."},
        {"t", "example.com:8080", true, "", "Only HTTP and HTTPS pages can be opened in a browser tab."},
        {"t", "example.com", false, "", "Main Corvella window unavailable."},
        {"t", "example.com", true, "create", "The shell refused to create."},
    };
    // The host settings change on every pass. The empty check shows that no refused creation
    // stored a partial tab.
    for (const auto& c : cases) {
        host.main_window = c.main_window;
        host.refuse = c.refuse;
        EXPECT_EQ(create(c.id, c.input), err(c.message)) << c.id << " " << c.input;
        EXPECT_TRUE(host.tabs.empty());
    }
    // The refusing settings are cleared before the boundary case, which would otherwise inherit
    // "create" from the last row.
    host.main_window = true;
    host.refuse.clear();
    EXPECT_EQ(create(std::string(80, 'x'), "example.com")["label"], "browser_" + std::string(80, 'x'));
}

// "cats" has no dot, so it becomes a search. This command searches search.brave.com, while
// prepare_navigation uses DuckDuckGo. A successful bounds or visibility change replies with null
// Json.
TEST_F(BrowserCommands, NavigateBoundsVisibility) {
    create("t", "first.example");
    EXPECT_EQ(call("browser_navigate_tab", {{"tabId", "t"}, {"input", "cats"}}),
              record("t", "browser_t", "https://search.brave.com/search?q=cats"));
    EXPECT_EQ(call("browser_set_tab_bounds",
                   {{"tabId", "t"}, {"bounds", Json::array({10, 20, 300, 200})}, {"visible", false}}),
              Json());
    EXPECT_EQ(host.tabs.at("browser_t").bounds, (Bounds{10, 20, 300, 200}));
    EXPECT_FALSE(host.tabs.at("browser_t").visible);
    EXPECT_EQ(call("browser_set_tab_bounds",
                   {{"tabId", "t"}, {"bounds", {{"x", 0}, {"y", 0}, {"width", -5}, {"height", 0}}}, {"visible", true}}),
              Json());
    // Width -5 and height 0 are both raised to the minimum of 1.
    EXPECT_EQ(host.tabs.at("browser_t").bounds, (Bounds{0, 0, 1, 1}));
    EXPECT_TRUE(host.tabs.at("browser_t").visible);
    EXPECT_EQ(call("browser_set_tab_visible", {{"tabId", "t"}, {"visible", false}}), Json());
    EXPECT_FALSE(host.tabs.at("browser_t").visible);

    host.refuse = "show";
    EXPECT_EQ(call("browser_set_tab_visible", {{"tabId", "t"}, {"visible", true}}), err("The shell refused to show."));
}

// Fixes the order of the checks. The identifier is checked before the lookup, the address rule
// runs before the lookup, and the lookup runs before the action check. So the same missing tab
// gives different messages depending on which check fails first.
TEST_F(BrowserCommands, MissingTabs) {
    const std::string unavailable = "Browser tab unavailable.";
    EXPECT_EQ(call("browser_navigate_tab", {{"tabId", "gone"}, {"input", "example.com"}}), err(unavailable));
    // The address rule runs before the lookup.
    EXPECT_EQ(call("browser_navigate_tab", {{"tabId", "gone"}, {"input", "ftp://x"}}),
              err("Only HTTP and HTTPS pages can be opened in a browser tab."));
    EXPECT_EQ(
        call("browser_set_tab_bounds", {{"tabId", "gone"}, {"bounds", Json::array({1, 2, 3, 4})}, {"visible", true}}),
        err(unavailable));
    EXPECT_EQ(call("browser_set_tab_visible", {{"tabId", "gone"}, {"visible", true}}), err(unavailable));
    // The lookup comes before the action check.
    EXPECT_EQ(call("browser_tab_action", {{"tabId", "gone"}, {"action", "Back"}}), err(unavailable));
    EXPECT_EQ(call("browser_set_tab_visible", {{"tabId", ""}, {"visible", true}}),
              err("Invalid browser tab identifier."));
}

// Closing a tab that is already gone still succeeds with null Json. Afterwards navigation reports
// the tab as unavailable, and creating it again builds a fresh webview whose history holds only
// the new address.
TEST_F(BrowserCommands, CloseTwiceThenCreateAgain) {
    create("t", "first.example");
    EXPECT_EQ(call("browser_close_tab", {{"tabId", "t"}}), Json());
    EXPECT_EQ(call("browser_close_tab", {{"tabId", "t"}}), Json());
    EXPECT_EQ(call("browser_close_tab", {{"tabId", ""}}), err("Invalid browser tab identifier."));
    EXPECT_EQ(call("browser_navigate_tab", {{"tabId", "t"}, {"input", "x.example"}}), err("Browser tab unavailable."));
    create("t", "again.example");
    EXPECT_EQ(host.tabs.at("browser_t").urls, std::vector<std::string>{"https://again.example/"});
}

// Five of the actions run page scripts in order, while "reload" goes to the host's reload and adds
// no script. Action names are case-sensitive, so "Back" is unknown.
TEST_F(BrowserCommands, TabActionsReachThePage) {
    create("t", "first.example");
    for (const char* action : {"back", "forward", "stop", "mute", "unmute", "reload"})
        EXPECT_EQ(call("browser_tab_action", {{"tabId", "t"}, {"action", action}}), Json()) << action;
    const auto& tab = host.tabs.at("browser_t");
    EXPECT_EQ(tab.scripts, (std::vector<std::string>{
                               "history.back()",
                               "history.forward()",
                               "window.stop()",
                               "document.querySelectorAll('audio,video').forEach((node) => { node.muted = true; });",
                               "document.querySelectorAll('audio,video').forEach((node) => { node.muted = false; });",
                           }));
    EXPECT_EQ(tab.reloads, 1);
    EXPECT_EQ(call("browser_tab_action", {{"tabId", "t"}, {"action", "Back"}}), err("Unknown browser action."));
    host.refuse = "evaluate";
    EXPECT_EQ(call("browser_tab_action", {{"tabId", "t"}, {"action", "back"}}), err("The shell refused to evaluate."));
    // Without an action the call is refused before any lookup, naming the key.
    const Json missing = call("browser_tab_action", {{"tabId", "gone"}});
    ASSERT_TRUE(missing.contains("error"));
    EXPECT_NE(missing["error"].get<std::string>().find("action"), std::string::npos);
}

// An empty input gives the DuckDuckGo origin with no trailing slash. In "a b" the space is
// form-encoded as "+". The three policy flags are always true in this reply.
TEST_F(BrowserCommands, PrepareNavigation) {
    EXPECT_EQ(call("prepare_navigation", {{"input", ""}}).dump(),
              R"({"url":"https://duckduckgo.com","downloads_blocked":true,"external_execution_blocked":true,)"
              R"("scan_required_before_save":true})");
    EXPECT_EQ(call("prepare_navigation", {{"input", "a b"}})["url"], "https://duckduckgo.com/?q=a+b");
}

// The label is "page-" plus the host with its dots turned into dashes, then "-" and the clock's
// milliseconds. The window's size and minimum size are fixed at 1180x760 and 820x560.
TEST_F(BrowserCommands, NativePages) {
    EXPECT_EQ(call("open_native_page", {{"input", "docs.example"}}).dump(),
              R"({"label":"page-docs-example-1700000000123","url":"https://docs.example/",)"
              R"("downloads_blocked":true,"popups_blocked":true})");
    ASSERT_EQ(host.windows.size(), 1u);
    const auto& w = host.windows[0];
    EXPECT_EQ(w.title, "Corvella Browser - docs.example");
    EXPECT_EQ(std::tuple(w.width, w.height, w.min_width, w.min_height), std::tuple(1180, 760, 820, 560));
    // The same millisecond gives the same label: the shell refuses the second window.
    EXPECT_EQ(call("open_native_page", {{"input", "docs.example"}}),
              err("A webview labelled \"page-docs-example-1700000000123\" already exists."));
    // Advancing the clock by 1 ms changes the label's suffix, so the third window is accepted.
    // Native pages must be HTTPS, and plain HTTP is refused.
    clock.now += 1;
    EXPECT_EQ(call("open_native_page", {{"input", "docs.example"}})["label"], "page-docs-example-1700000000124");
    EXPECT_EQ(call("open_native_page", {{"input", "http://docs.example"}}),
              err("Native browsing only opens HTTPS pages. Use search results or an HTTPS URL."));
}

// The input is trimmed and its inner spaces become %20. The whole address, including ';' and '~',
// is passed as the single element of `args`.
TEST_F(BrowserCommands, ExternalLinksGoToXdgOpenAsOneArgument) {
    EXPECT_EQ(call("open_external_url", {{"input", " https://vantrel.app/downloads/a b;rm -rf ~ "}}), Json());
    ASSERT_EQ(processes.started.size(), 1u);
    EXPECT_EQ(processes.started[0].program, "xdg-open");
    EXPECT_EQ(processes.started[0].args, std::vector<std::string>{"https://vantrel.app/downloads/a%20b;rm%20-rf%20~"});

    // Addresses on any other host are refused before anything is started, so `started` stays at
    // one entry. A failed start passes its error text through as the rejection.
    EXPECT_EQ(call("open_external_url", {{"input", "https://evil.example/downloads/x"}}),
              err("Only official Corvella update links can be opened."));
    EXPECT_EQ(processes.started.size(), 1u);
    processes.start_failure = "No such file or directory";
    EXPECT_EQ(call("open_external_url", {{"input", "https://vantrel.app/"}}), err("No such file or directory"));
}

// "webviews" counts all six labels, the four others plus the two tabs. The plain "browser" label
// is not among the browser webviews. A failed memory reading reports zero bytes instead of
// rejecting the call.
TEST_F(BrowserCommands, RuntimeMetrics) {
    host.other_labels = {"main", "activity", "page-x-1", "browser"};
    create("a", "a.example");
    create("Z", "z.example");
    EXPECT_EQ(call("browser_runtime_metrics", Json::object()).dump(),
              R"({"working_set_bytes":209715200,"private_bytes":157286400,"webviews":6,"browser_webviews":2})");
    processes.memory = error("No such file or directory");
    EXPECT_EQ(call("browser_runtime_metrics", Json::object()).dump(),
              R"({"working_set_bytes":0,"private_bytes":0,"webviews":6,"browser_webviews":2})");
}
