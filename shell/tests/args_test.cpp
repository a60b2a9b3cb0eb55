/*
 * Pins the argument readers with tables of inputs and expected results: tab labels, bounds and
 * permissions in both forms, and check_arguments against the command table. Each test loops its
 * cases and names the failing input.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "shell/args.h"

using namespace vantrel;

TEST(TabLabel, SanitisesAndBoundsTheIdentifier) {
    struct Case {
        std::string id;
        std::string label;  // empty: rejected
    };
    // Each replaced character becomes one "_" however many bytes it takes, and the limit counts
    // characters: 79 "a" plus "€" (80 characters) passes, 80 "a" plus "é" (81) is refused.
    const Case cases[] = {
        {"tab-1", "browser_tab-1"},
        {"a.b c", "browser_a_b_c"},
        {"é", "browser__"},    // two bytes, one character, one "_"
        {"😀x", "browser__x"},  // four bytes
        {"", ""},
        {std::string(80, 'a'), "browser_" + std::string(80, 'a')},
        {std::string(81, 'a'), ""},
        {std::string(80, 'a') + "é", ""},
        {std::string(79, 'a') + "€", "browser_" + std::string(79, 'a') + "_"},
    };
    for (const auto& c : cases) {
        auto label = tab_label(c.id);
        if (c.label.empty()) {
            ASSERT_FALSE(label.ok()) << c.id;
            EXPECT_EQ(label.error(), "Invalid browser tab identifier.");
        } else {
            ASSERT_TRUE(label.ok()) << c.id;
            EXPECT_EQ(*label, c.label);
        }
    }
    // Identifiers that differ only in replaced characters name the same tab.
    EXPECT_EQ(*tab_label("news.site"), *tab_label("news site"));
}

TEST(Bounds, ObjectAndArrayFormsAreClamped) {
    // Here a null x reads as 0, negative y clamps to 0 and width and height below 1 become 1.
    const Json nan_member = Json::parse(R"({"x": null, "y": -3, "width": 0, "height": -5})");
    struct Case {
        Json value;
        std::optional<Bounds> expected;
    };
    // Members may come in any order and extras are ignored; a 0.5 width becomes 1, while a string
    // member, three or five items, or a string value fail.
    const Case cases[] = {
        {Json::parse(R"({"x":10,"y":20,"width":300,"height":200})"), Bounds{10, 20, 300, 200}},
        {Json::parse(R"([10,20,300,200])"), Bounds{10, 20, 300, 200}},
        {Json::parse(R"({"height":200,"extra":"ignored","width":300,"y":20,"x":10})"), Bounds{10, 20, 300, 200}},
        {nan_member, Bounds{0, 0, 1, 1}},
        {Json::parse(R"([-1, -2, 0.5, 99999])"), Bounds{0, 0, 1, 99999}},
        {Json::parse(R"({"x":1,"y":2,"width":3})"), std::nullopt},
        {Json::parse(R"({"x":"1","y":2,"width":3,"height":4})"), std::nullopt},
        {Json::parse(R"([1,2,3])"), std::nullopt},
        {Json::parse(R"([1,2,3,4,5])"), std::nullopt},
        {Json::parse(R"("10,20,30,40")"), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read_bounds(c.value), c.expected) << c.value.dump();
}

TEST(Permissions, ObjectOrArrayOfFiveBooleans) {
    EXPECT_EQ(read_permissions(Json::parse(R"([true,false,true,false,true])")),
              (SitePermissions{true, false, true, false, true}));
    // The expected struct's field order differs from the member order written here; the extra
    // member "x" is ignored.
    EXPECT_EQ(
        read_permissions(Json::parse(
            R"({"clipboard":true,"camera":false,"microphone":true,"location":false,"notifications":false,"x":1})")),
        (SitePermissions{false, true, false, false, true}));
    // A missing member fails the object form, and the array form needs exactly five booleans.
    EXPECT_FALSE(
        read_permissions(Json::parse(R"({"camera":true,"microphone":true,"location":true,"notifications":true})")));
    EXPECT_FALSE(read_permissions(Json::parse(R"([true,true,true,true,1])")));
    EXPECT_FALSE(read_permissions(Json::parse(R"([true,true,true,true])")));
}

TEST(ArgumentCheck, FirstFailingKeyInTableOrderNamesCommandAndKey) {
    struct Case {
        const char* command;
        const char* args;
        const char* error;  // nullptr: accepted
    };
    // Keys are checked in table order and only the first failure is reported; unknown keys such as
    // "more" are accepted, a nullable string may be absent or null, and omitting expectedSha256 is
    // accepted.
    const Case cases[] = {
        {"browser_tab_action", R"({"tabId":"t"})", R"(Command "browser_tab_action" is missing the argument "action".)"},
        // Missing action is found even when the tab identifier is unusable: the handler never runs.
        {"browser_tab_action", R"({"tabId":""})", R"(Command "browser_tab_action" is missing the argument "action".)"},
        {"browser_create_tab", R"({"input":5,"bounds":[1,2,3]})",
         R"(Command "browser_create_tab" is missing the argument "tabId".)"},
        {"browser_create_tab", R"({"tabId":"t","input":5,"bounds":[1,2,3]})",
         R"(Command "browser_create_tab" needs the argument "input" to be a string.)"},
        {"browser_create_tab", R"({"tabId":"t","input":"x","bounds":[1,2,3],"visible":1})",
         R"(Command "browser_create_tab" needs the argument "bounds" to be an object {x, y, width, height} or an array of four numbers.)"},
        {"browser_create_tab", R"({"tabId":"t","input":"x","bounds":[1,2,3,4],"visible":"yes"})",
         R"(Command "browser_create_tab" needs the argument "visible" to be a boolean.)"},
        {"browser_create_tab", R"({"tabId":"t","input":"x","bounds":[1,2,3,4],"visible":true,"more":1})", nullptr},
        {"browser_apply_site_permissions", R"({"tabId":"t","permissions":{"camera":true}})",
         R"(Command "browser_apply_site_permissions" needs the argument "permissions" to be an object of five booleans or an array of five booleans.)"},
        {"browser_notion_search", R"({})", nullptr},
        {"browser_notion_search", R"({"query":null})", nullptr},
        {"browser_notion_search", R"({"query":3})",
         R"(Command "browser_notion_search" needs the argument "query" to be a string or null.)"},
        {"download_official_update", R"({"downloadUrl":"u","latestVersion":"1","expectedSha256":null})", nullptr},
        {"download_official_update", R"({"downloadUrl":"u","latestVersion":"1"})", nullptr},
        {"activity_store_events", R"({"events":{}})",
         R"(Command "activity_store_events" needs the argument "events" to be an array.)"},
        {"installed_app_version", R"({"anything":1})", nullptr},
    };
    for (const auto& c : cases) {
        const auto* spec = commands::find_command(c.command);
        ASSERT_NE(spec, nullptr) << c.command;
        auto status = check_arguments(*spec, Json::parse(c.args));
        if (!c.error) {
            // gtest evaluates the streamed message only on failure, so error() is never read from
            // a passing status.
            EXPECT_TRUE(status.ok()) << c.command << " " << c.args << ": " << status.error();
        } else {
            ASSERT_FALSE(status.ok()) << c.command << " " << c.args;
            EXPECT_EQ(status.error(), c.error);
        }
    }
}
