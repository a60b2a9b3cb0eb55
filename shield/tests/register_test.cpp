// The four commands through the dispatcher, as the program registers them: the stored list's
// place comes from the environment, the update goes to the configured server.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "platform/http/testing/loopback_server.h"
#include "shield/commands.h"
#include "shield/host_set.h"
#include "shell/testing/dispatch.h"

using namespace vantrel;
using namespace vantrel::shield;
using http::testing::LoopbackServer;
using http::testing::ReceivedRequest;

namespace fs = std::filesystem;

namespace {

// Tab scripts that do nothing, so the commands run without any tab.
struct NoTabs : TabScripts {
    void run_if_exists(std::string_view, std::string_view) override {}
};

TEST(ShieldRegistration, ListCommandsReadAndWriteTheStoredListUnderTheDataFolder) {
    // The process id keeps concurrent runs apart, and the folder is removed first in case an
    // earlier run left it behind.
    const fs::path data = fs::temp_directory_path() / ("shield-register-" + std::to_string(::getpid()));
    fs::remove_all(data);
    std::string body = "127.0.0.1 localhost\n";
    // There are 1,200 blocking entries plus a localhost line, which the count below leaves out.
    for (int i = 0; i < 1200; ++i) body += "0.0.0.0 ad" + std::to_string(i) + ".example\n";
    LoopbackServer server([&](const ReceivedRequest&) { return http::testing::Reply(200).body(body); });

    NoTabs tabs;
    ShieldState state;
    const auto client = http::make_curl_client();
    doubles::QueueExecutor executor;
    Dispatcher dispatcher(executor);
    // The environment lookup answers only XDG_DATA_HOME, so the stored list's path is derived from
    // the temporary folder, and the update goes to the loopback server's root.
    register_shield_commands(dispatcher, ShieldDeps{
                                             state,
                                             tabs,
                                             *client,
                                             [&](std::string_view name) -> std::optional<std::string> {
                                                 if (name == "XDG_DATA_HOME") return data.string();
                                                 return std::nullopt;
                                             },
                                             server.url(""),
                                         });

    // Reading the list is file work: it runs on the serial queue, not on the caller.
    auto status = std::make_shared<doubles::CapturedReply>();
    dispatcher.dispatch("browser_shield_list_status", "{}", status);
    // No reply exists until the queued job runs.
    EXPECT_FALSE(status->result);
    ASSERT_EQ(executor.serial.size(), 1u);
    // Running the queued job by hand stands in for the serial queue's thread, and clearing it
    // leaves an empty queue for the next dispatch.
    executor.serial.front()();
    executor.serial.clear();
    ASSERT_TRUE(status->result);
    // The built-in domains are counted apart from the list.
    EXPECT_EQ(status->result->dump(),
              R"({"domains":0,"updated_at":0,"source":"Grayfield unified hosts","builtin_domains":20})");

    auto update = std::make_shared<doubles::CapturedReply>();
    dispatcher.dispatch("browser_update_shield_list", "{}", update);
    // The update is queued as async work, not serial work.
    ASSERT_EQ(executor.async.size(), 1u);
    executor.async.front()();
    ASSERT_TRUE(update->result) << update->rejection.value_or("");
    EXPECT_EQ((*update->result)["domains"], 1200);
    EXPECT_GT((*update->result)["updated_at"].get<std::int64_t>(), 0);

    // The stored file lies under the data folder, then the program's own folder, then the list's
    // file name.
    const fs::path stored = data / "com.corvella.browser" / "browser-shield-hosts.txt";
    std::ifstream in(stored, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    // Only the names are stored, sorted as strings, so "ad10" comes before "ad2".
    EXPECT_TRUE(text.starts_with("ad0.example\nad1.example\nad10.example\n"));

    auto again = std::make_shared<doubles::CapturedReply>();
    dispatcher.dispatch("browser_shield_list_status", "{}", again);
    // This status call reads the file the update just wrote, so the count of 1,200 comes from
    // disk.
    executor.serial.front()();
    ASSERT_TRUE(again->result);
    EXPECT_EQ((*again->result)["domains"], 1200);
    fs::remove_all(data);
}

TEST(ShieldRegistration, TheStoredListIsLoadedAtStartOffTheCallersThread) {
    const fs::path data = fs::temp_directory_path() / ("shield-start-" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data / "com.corvella.browser");
    std::ofstream(data / "com.corvella.browser" / "browser-shield-hosts.txt")
        << "ads.example\n0.0.0.0 Track.Example.\n";
    auto env = [&](std::string_view name) -> std::optional<std::string> {
        if (name == "XDG_DATA_HOME") return data.string();
        return std::nullopt;
    };
    // A new state, as a new process has.
    ShieldState state;
    const auto listed = [&state](const char* host) {
        // The set is read inside with(), and an unset set counts as not listed.
        return *state.host_set.with([&](const ShieldHostSet& set) { return set && set->contains(host); });
    };

    doubles::QueueExecutor executor;
    load_stored_list_at_start(state, executor, env);
    // load_stored_list_at_start only queues the read, so nothing is loaded before the job runs.
    EXPECT_FALSE(listed("ads.example")) << "nothing is read on the caller's thread";
    ASSERT_EQ(executor.serial.size(), 1u);
    executor.serial.front()();
    EXPECT_TRUE(listed("ads.example"));
    EXPECT_TRUE(listed("track.example"));
    EXPECT_FALSE(listed("example.org"));

    // No stored list: the set stays empty and nothing fails.
    fs::remove_all(data);
    // The job that already ran is dropped so that front() is the new one.
    executor.serial.clear();
    load_stored_list_at_start(state, executor, env);
    executor.serial.front()();
    // Loading when no file exists replaces the earlier set, so "ads.example" no longer matches.
    EXPECT_FALSE(listed("ads.example"));
}

TEST(ShieldRegistration, ModeCommandsRefuseMissingArgumentsBeforeStoringAnything) {
    NoTabs tabs;
    ShieldState state;
    const auto client = http::make_curl_client();
    doubles::QueueExecutor executor;
    Dispatcher dispatcher(executor);
    // An empty server address is enough here, because neither call below downloads anything.
    register_shield_commands(dispatcher, ShieldDeps{state, tabs, *client, folders::process_env, ""});
    auto r = std::make_shared<doubles::CapturedReply>();
    // tabId is given but the mode is missing, so the call is rejected.
    dispatcher.dispatch("browser_set_shield_mode", R"({"tabId":"a-tab"})", r);
    ASSERT_TRUE(r->rejection);
    auto status = std::make_shared<doubles::CapturedReply>();
    dispatcher.dispatch("browser_shield_status", R"({"tabId":"a-tab"})", status);
    ASSERT_TRUE(status->result);
    // The same tab still reports "standard", which shows the rejected call stored nothing.
    EXPECT_EQ((*status->result)["mode"], "standard");
}

}  // namespace
