/*
 * Drives Dispatcher through a QueueExecutor that only queues serial and async tasks until the test
 * runs them, so a reply can be checked before and after its task. CapturedReply records the result
 * or rejection and counts answers. The tests cover registration rules, argument checks that stop a
 * handler, where each placement runs, and a throwing handler answering exactly once.
 */
#include <gtest/gtest.h>

#include "shell/dispatcher.h"
#include "shell/testing/dispatch.h"

using namespace vantrel;
using doubles::CapturedReply;

TEST(Dispatcher, UnknownAndUnbuiltCommandsAreRejectedAlike) {
    doubles::QueueExecutor ex;
    Dispatcher d(ex);
    // add accepts only names in the command table, and each name only once; an unknown name or a
    // second registration returns false.
    ASSERT_TRUE(d.add("installed_app_version", [](const Args&) -> Reply { return Json("0.1.75"); }));
    EXPECT_FALSE(d.add("no_such_command", [](const Args&) -> Reply { return Json(); }));
    EXPECT_FALSE(d.add("installed_app_version", [](const Args&) -> Reply { return Json(); }));

    // browser_close_tab is a known command with no handler and gets the same rejection as a name
    // that does not exist; lookup is also case-sensitive.
    for (const char* name : {"no_such_command", "Installed_app_version", "browser_close_tab"}) {
        auto r = std::make_shared<CapturedReply>();
        d.dispatch(name, "{}", r);
        ASSERT_TRUE(r->rejection) << name;
        EXPECT_EQ(*r->rejection, unknown_command_message(name));
    }
    auto r = std::make_shared<CapturedReply>();
    // An empty argument string still reaches the handler here.
    d.dispatch("installed_app_version", "", r);
    EXPECT_EQ(r->result, Json("0.1.75"));
}

TEST(Dispatcher, ArgumentErrorsStopTheHandler) {
    doubles::QueueExecutor ex;
    Dispatcher d(ex);
    int ran = 0;
    d.add("browser_tab_action", [&](const Args&) -> Reply {
        ++ran;
        return Json();
    });
    d.add("browser_create_tab", [&](const Args&) -> Reply {
        ++ran;
        return Json();
    });
    struct Case {
        const char* name;
        const char* args;
        const char* error;
    };
    // A missing key, a non-object and invalid JSON each give their own message. With a repeated
    // key the arguments still parse, so that case has no expected error and its handler runs.
    const Case cases[] = {
        {"browser_tab_action", R"({"tabId":"a"})", R"(Command "browser_tab_action" is missing the argument "action".)"},
        {"browser_tab_action", R"([1,2])", R"(Command "browser_tab_action" needs an object of arguments.)"},
        {"browser_tab_action", R"({"tabId":)",
         R"(Command "browser_tab_action" received arguments that are not valid JSON.)"},
        {"browser_tab_action", R"({"tabId":"a","tabId":"b","action":"reload"})",
         nullptr},  // a repeated key is still one string
    };
    for (const auto& c : cases) {
        auto r = std::make_shared<CapturedReply>();
        d.dispatch(c.name, c.args, r);
        if (c.error) {
            ASSERT_TRUE(r->rejection) << c.args;
            EXPECT_EQ(*r->rejection, c.error);
        }
    }
    // Async commands check their arguments in the task, then reject without running.
    auto r = std::make_shared<CapturedReply>();
    // bounds is an object lacking y, width and height; nothing is answered at dispatch, because
    // the check happens only when the queued task runs.
    d.dispatch("browser_create_tab", R"({"tabId":"t","input":"x","bounds":{"x":0}})", r);
    EXPECT_EQ(r->answers, 0);
    ASSERT_EQ(ex.async.size(), 1u);
    ex.async.front()();
    EXPECT_EQ(
        *r->rejection,
        R"(Command "browser_create_tab" needs the argument "bounds" to be an object {x, y, width, height} or an array of four numbers.)");
    EXPECT_EQ(ran, 1);  // only the duplicate-key call above reached its handler
}

TEST(Dispatcher, ModesDecideWhereHandlersRun) {
    doubles::QueueExecutor ex;
    Dispatcher d(ex);
    d.add("browser_close_tab", [](const Args& a) -> Reply { return Json(a.string("tabId")); });
    // Placement::Serial queues the handler on the serial queue, and its error reply arrives as a
    // rejection once the task runs.
    d.add(
        "scan_local_file", [](const Args& a) -> Reply { return error("Scan failed: " + a.string("path") + "."); },
        Placement::Serial);
    d.add("browser_capture_page", [](const Args& a) -> Reply { return Json{{"url", a.string("input")}}; });

    auto sync = std::make_shared<CapturedReply>();
    d.dispatch("browser_close_tab", R"({"tabId":"x"})", sync);
    EXPECT_EQ(sync->result, Json("x"));

    auto serial = std::make_shared<CapturedReply>();
    d.dispatch("scan_local_file", R"({"path":"/q/f"})", serial);
    EXPECT_EQ(serial->answers, 0);
    ASSERT_EQ(ex.serial.size(), 1u);
    ex.serial.front()();
    EXPECT_EQ(serial->rejection, "Scan failed: /q/f.");

    auto async = std::make_shared<CapturedReply>();
    // No placement is given, yet the handler lands on the async queue, following the command's
    // mode in the table.
    d.dispatch("browser_capture_page", R"({"input":"https://a.example/"})", async);
    ASSERT_EQ(ex.async.size(), 1u);
    ex.async.front()();
    EXPECT_EQ(async->result, (Json{{"url", "https://a.example/"}}));
    EXPECT_EQ(async->answers, 1);
}

TEST(Dispatcher, AThrowingHandlerStillAnswersOnce) {
    doubles::QueueExecutor ex;
    Dispatcher d(ex);
    // Reading a missing key is the throwing case; the dispatcher turns it into exactly one
    // rejection.
    d.add("browser_close_tab", [](const Args& a) -> Reply { return Json(a.value("missing")); });
    auto r = std::make_shared<CapturedReply>();
    d.dispatch("browser_close_tab", R"({"tabId":"x"})", r);
    EXPECT_EQ(r->answers, 1);
    EXPECT_TRUE(r->rejection);
}
