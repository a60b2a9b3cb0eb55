// Page tools: building the login filler against the JSON writer on the same three values,
// and a whole autofill command (address, host rules, credential read, value check, script)
// against the picker command, which only evaluates a fixed script. Both commands go
// through the dispatcher over an in-memory tab host and credential store.
#include <benchmark/benchmark.h>

#include <map>

#include "bench/ratio_reporter.h"
#include "browser/page_scripts.h"
#include "browser/page_tools.h"

using namespace vantrel;
using namespace vantrel::browser;

namespace {

// The same host, user and password serve the saved login, the script builder and the JSON
// baseline.
const std::string kHost = "accounts.shop.example.com";
const std::string kUser = "alice.martin@example.com";
// The password holds quotes, a backslash, a closing script tag and non-ASCII characters, so both
// the script builder and the JSON writer have escaping to do.
const std::string kPassword = "c0rrect \"horse\" \\ battery </script> st\u2028aple 🔑";

// In-memory host: UI work runs at once, only the label browser_shop exists, scripts are counted by
// size rather than run, and the current address is a fixed mixed-case login URL with a query.
struct Tabs final : TabHost, PageToolHost {
    size_t evaluated = 0;
    Reply on_ui_thread(const std::function<Reply()>& work) override { return work(); }
    bool has_main_window() override { return true; }
    bool exists(std::string_view label) override { return label == "browser_shop"; }
    Status create_tab(const NewTab&) override { return {}; }
    Status navigate(std::string_view, std::string_view) override { return {}; }
    Status set_bounds(std::string_view, const Bounds&) override { return {}; }
    Status set_visible(std::string_view, bool) override { return {}; }
    Status run_script(std::string_view, std::string_view script, browser::ScriptWorld) override {
        evaluated += script.size();
        return {};
    }
    Status reload(std::string_view) override { return {}; }
    Status close(std::string_view) override { return {}; }
    Status open_native_page(const NewNativePage&) override { return {}; }
    std::vector<std::string> labels() override { return {}; }
    Result<std::string> current_address(std::string_view) override {
        return std::string("https://Accounts.Shop.Example.com/login?next=%2Fcart");
    }
    void enforce_switches(std::string_view, const SitePermissions&) override {}
};

// Runs each task on the calling thread before returning, so a dispatched command has answered its
// sink by the time dispatch_value returns.
struct Inline final : Executor {
    void run_async(std::function<void()> task) override { task(); }
    void run_serial(std::function<void()> task) override { task(); }
};

struct Sink final : Responder {
    bool ok = false;
    void resolve(Json) override { ok = true; }
    void reject(std::string) override { ok = false; }
};

void BM_AutofillScript(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(autofill_script(kHost, kUser, kPassword));
}
BENCHMARK(BM_AutofillScript);

void BM_JsonDumpOfTheSameValues(benchmark::State& state) {
    for (auto _ : state) {
        Json values = Json::array({kHost, kUser, kPassword});
        benchmark::DoNotOptimize(values.dump());
    }
}
BENCHMARK(BM_JsonDumpOfTheSameValues);

// dispatcher is declared after executor, so it is built with an executor that already exists.
struct Commands {
    Tabs tabs;
    secrets::MemoryCredentialStore store;
    Inline executor;
    Dispatcher dispatcher{executor};
    Commands() {
        register_page_tools_commands(dispatcher, PageToolsDeps{tabs, tabs, store});
        auto sink = std::make_shared<Sink>();
        // A login is saved once before any timing, and a rejected save aborts the process, so no
        // autofill run starts without a stored credential.
        dispatcher.dispatch_value("browser_save_login",
                                  Json{{"tabId", "shop"}, {"username", kUser}, {"password", kPassword}}, sink);
        if (!sink->ok) std::abort();
    }
    // Each iteration dispatches the command for tab id shop with a fresh sink; a rejection marks
    // the benchmark as errored.
    void run(benchmark::State& state, const char* command) {
        const Json args{{"tabId", "shop"}};
        for (auto _ : state) {
            auto sink = std::make_shared<Sink>();
            dispatcher.dispatch_value(command, args, sink);
            if (!sink->ok) state.SkipWithError(command);
        }
    }
};

void BM_AutofillCommand(benchmark::State& state) {
    // The command set and the saved login are built outside the timed loop.
    Commands c;
    c.run(state, "browser_autofill_login");
}
BENCHMARK(BM_AutofillCommand);

void BM_PickerCommand(benchmark::State& state) {
    Commands c;
    c.run(state, "browser_start_inspector");
}
BENCHMARK(BM_PickerCommand);

}  // namespace

// Five interleaved repetitions by default, then the two ratio pairs by median time.
int main(int argc, char** argv) {
    vantrel::bench::RatioReporter reporter;
    vantrel::bench::run_with_ratios(argc, argv, reporter);
    reporter.print_ratios("Page tools", {{"BM_AutofillScript", "BM_JsonDumpOfTheSameValues"},
                                         {"BM_AutofillCommand", "BM_PickerCommand"}});
    return 0;
}
