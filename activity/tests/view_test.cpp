/*
 * Tests the view rules against a fake host that records every call, the exact script a push
 * produces, and the commands run end to end through a dispatcher. The dispatcher tests also show
 * that arguments nested at the loader's depth limit or deeper are rejected before the store or
 * push handler runs, while anything the store accepts loads back unchanged.
 */
#include <gtest/gtest.h>

#include <deque>
#include <optional>

#include "activity/commands.h"
#include "activity/view.h"
#include "shell/testing/dispatch.h"

using namespace vantrel;
using namespace vantrel::activity;

namespace {

// A window with at most one activity view, as the shell keeps it.
struct FakeHost final : ViewHost {
    bool main_window = true;
    // Counts create_view calls; has_view turns true after the first one.
    int created = 0;
    std::optional<Bounds> bounds;
    bool visible = false;
    std::vector<std::string> scripts;

    bool has_view() const override { return created > 0; }
    bool has_main_window() const override { return main_window; }
    Status create_view(const Bounds& b) override {
        ++created;
        bounds = b;
        // This follows the host contract that a new view starts shown, so a hidden create has to
        // show up as a separate hide.
        visible = true;
        return {};
    }
    Status set_view_bounds(const Bounds& b) override {
        bounds = b;
        return {};
    }
    Status set_view_visible(bool v) override {
        visible = v;
        return {};
    }
    Status evaluate(const std::string& script) override {
        scripts.push_back(script);
        return {};
    }
};

}  // namespace

TEST(ActivityPush, MessageText) {
    EXPECT_EQ(
        *push_message(Json::array()),
        "window.postMessage({source:'corvella-activity-tracker',events:[],activeTab:null}, window.location.origin);");
    // The quote and the closing script tag pass through unchanged; only JSON escaping is applied
    // to the events.
    EXPECT_EQ(*push_message(Json::parse(R"([{"title":"a'b</script>","n":1.5}])")),
              "window.postMessage({source:'corvella-activity-tracker',events:[{\"title\":\"a'b</script>\",\"n\":1.5}],"
              "activeTab:null}, window.location.origin);");
    EXPECT_EQ(push_message(Json::object()).error(), "Activity events must be an array.");
    // Exactly 5,000 events is accepted.
    EXPECT_TRUE(push_message(Json(std::vector<int>(5000, 0))));
    // Not the store's wording.
    EXPECT_EQ(push_message(Json(std::vector<int>(5001, 0))).error(), "Activity event limit exceeded.");
    // No byte limit on a push.
    EXPECT_TRUE(push_message(Json::array({std::string(9'000'000, 'x')})));
}

TEST(ActivityView, CommandsBeforeTheViewExists) {
    FakeHost host;
    EXPECT_EQ(set_view_bounds(host, Bounds{}, true).error(), "Activity view unavailable.");
    EXPECT_EQ(set_view_visible(host, true).error(), "Activity view unavailable.");
    EXPECT_EQ(push_events(host, Json::array()).error(), "Activity view unavailable.");
    // The limits come first.
    EXPECT_EQ(push_events(host, Json(std::vector<int>(5001, 0))).error(), "Activity event limit exceeded.");
    EXPECT_EQ(push_events(host, Json("x")).error(), "Activity events must be an array.");
    host.main_window = false;
    // Without a main window the create fails before host.create_view is reached, which the
    // unchanged counter confirms.
    EXPECT_EQ(create_view(host, Bounds{}, true).error(), "Main Corvella window unavailable.");
    EXPECT_EQ(host.created, 0);
}

TEST(ActivityView, CreatedOnceThenMovedShownAndHidden) {
    FakeHost host;
    // A create with visible false runs the host's create and then a separate hide.
    ASSERT_TRUE(create_view(host, Bounds{10, 20, 300, 200}, false));
    EXPECT_EQ(host.created, 1);
    EXPECT_FALSE(host.visible);  // hidden right after creation
    // Because a view exists, this create takes the set_view_bounds path, which applies both the
    // bounds and visible.
    ASSERT_TRUE(create_view(host, Bounds{5, 6, 7, 8}, true));
    EXPECT_EQ(host.created, 1);  // the second create only moves it
    EXPECT_EQ(*host.bounds, (Bounds{5, 6, 7, 8}));
    EXPECT_TRUE(host.visible);
    ASSERT_TRUE(set_view_bounds(host, Bounds{1, 2, 3, 4}, false));
    EXPECT_EQ(*host.bounds, (Bounds{1, 2, 3, 4}));
    EXPECT_FALSE(host.visible);
    ASSERT_TRUE(set_view_visible(host, true));
    EXPECT_TRUE(host.visible);
    ASSERT_TRUE(push_events(host, Json::array({1})));
    ASSERT_EQ(host.scripts.size(), 1u);
    // The evaluated script is exactly the text push_message builds.
    EXPECT_EQ(host.scripts[0], *push_message(Json::array({1})));
}

TEST(ActivityCommands, ThroughTheDispatcher) {
    // The process id keeps concurrent test processes apart; the folder is removed first in case an
    // earlier run left it.
    const auto folder = std::filesystem::temp_directory_path() / ("vantrel-activity-cmd-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    doubles::InlineExecutor ex;
    Dispatcher d(ex);
    FakeHost host;
    register_activity_commands(d, ActivityDeps{[folder] { return folder; }, host});

    // Dispatches a command with its JSON argument text and returns the captured reply, which holds
    // either a result or a rejection.
    auto call = [&](const char* name, const char* args) {
        auto r = std::make_shared<doubles::CapturedReply>();
        d.dispatch(name, args, r);
        return r;
    };
    EXPECT_EQ(*call("activity_load_events", "{}")->result, Json::array());
    // A store replies with the number of events stored.
    EXPECT_EQ(*call("activity_store_events", R"({"events":[{"a":1},{"b":2}]})")->result, Json(2));
    EXPECT_EQ(*call("activity_load_events", "{}")->result, Json::parse(R"([{"a":1},{"b":2}])"));
    EXPECT_EQ(ex.serial_runs, 3);  // the store's file work stays off the calling thread
    EXPECT_EQ(*call("activity_clear_events", "{}")->result, Json());
    EXPECT_EQ(*call("activity_load_events", "{}")->result, Json::array());

    // The push fails because no view has been created yet.
    EXPECT_EQ(*call("activity_push_events", R"({"events":[]})")->rejection, "Activity view unavailable.");
    // Bounds are clamped by the argument reader: negative x becomes 0, zero width becomes 1.
    EXPECT_EQ(*call("activity_create_view", R"({"bounds":[-5,10,0,100],"visible":true})")->result, Json());
    EXPECT_EQ(*host.bounds, (Bounds{0, 10, 1, 100}));
    EXPECT_EQ(*call("activity_set_view_visible", R"({"visible":false})")->result, Json());
    EXPECT_FALSE(host.visible);
    // A push is evaluated even while the view is hidden, one script per push.
    EXPECT_EQ(*call("activity_push_events", R"({"events":[{"x":"y"}]})")->result, Json());
    EXPECT_EQ(host.scripts.size(), 1u);
    std::filesystem::remove_all(folder);
}

// Arguments are bounded in depth as they are parsed, by the limit the loader applies: what
// the store accepts can always be loaded again, and nothing deeper reaches a handler (whose
// serialisation would otherwise run out of stack).
TEST(ActivityCommands, WhatTheStoreAcceptsTheLoaderReads) {
    const auto folder = std::filesystem::temp_directory_path() / "vantrel-activity-depth";
    std::filesystem::remove_all(folder);
    doubles::InlineExecutor ex;
    Dispatcher d(ex);
    FakeHost host;
    register_activity_commands(d, ActivityDeps{[folder] { return folder; }, host});
    auto call = [&](const char* name, const std::string& args) {
        auto r = std::make_shared<doubles::CapturedReply>();
        d.dispatch(name, args, r);
        return r;
    };
    // An events array whose deepest value is `depth` levels below the argument object.
    auto nested = [](std::size_t depth) {
        // For example, depth 3 gives {"events":[[[]]]}.
        return R"({"events":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };

    // kMaxJsonNesting - 1 is the deepest argument that is still accepted, and the file it writes
    // passes the loader's own depth check.
    const auto deepest = call("activity_store_events", nested(kMaxJsonNesting - 1));
    ASSERT_TRUE(deepest->result) << *deepest->rejection;
    const auto loaded = call("activity_load_events", "{}");
    ASSERT_TRUE(loaded->result) << *loaded->rejection;
    EXPECT_EQ(loaded->result->dump(), std::string(kMaxJsonNesting - 1, '[') + std::string(kMaxJsonNesting - 1, ']'));

    // At the limit and far beyond it, both commands are refused with the dispatcher's message and
    // neither handler runs.
    for (std::size_t depth : {kMaxJsonNesting, std::size_t{20'000}, std::size_t{100'000}}) {
        for (const char* name : {"activity_store_events", "activity_push_events"}) {
            const auto r = call(name, nested(depth));
            ASSERT_TRUE(r->rejection) << name << " " << depth;
            EXPECT_EQ(*r->rejection,
                      "Command \"" + std::string(name) + "\" received arguments nested more than 10000 levels deep.");
        }
    }
    // No refused push reached the host.
    EXPECT_TRUE(host.scripts.empty());
    // The earlier deep file is still the stored one, at 2 × (kMaxJsonNesting - 1) bracket
    // characters.
    EXPECT_EQ(call("activity_load_events", "{}")->result->dump().size(), 2 * (kMaxJsonNesting - 1));
    std::filesystem::remove_all(folder);
}
