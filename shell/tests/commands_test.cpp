/*
 * Checks the static command and event tables: each command name and each argument key within a
 * command is unique, there are 53 commands (10 of them async) and 10 events, lookups are exact,
 * and argument order is kept as declared.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/commands.h"

using namespace vantrel::commands;

TEST(CommandTable, HoldsEveryCommandAndEventOnce) {
    std::set<std::string_view> names;
    size_t async_count = 0;
    for (const auto& c : all_commands()) {
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        std::set<std::string_view> keys;
        for (const auto& a : c.args) EXPECT_TRUE(keys.insert(a.key).second) << c.name << " " << a.key;
        async_count += c.mode == Mode::Async;
    }
    // Adding or removing a command or changing its mode means updating these counts.
    EXPECT_EQ(names.size(), 53u);
    EXPECT_EQ(async_count, 10u);
    std::set<std::string_view> events;
    for (const auto& e : all_events()) EXPECT_TRUE(events.insert(e.name).second);
    EXPECT_EQ(events.size(), 10u);
}

TEST(CommandTable, LookupIsExactAndArgumentsKeepTheirOrder) {
    ASSERT_NE(find_command("browser_create_tab"), nullptr);
    EXPECT_EQ(find_command("Browser_create_tab"), nullptr);
    EXPECT_EQ(find_command("browser_create_tab "), nullptr);
    const auto* create = find_command("browser_create_tab");
    std::vector<std::string_view> keys;
    for (const auto& a : create->args) keys.push_back(a.key);
    // Arguments keep their declared order, as the four keys of browser_create_tab show.
    EXPECT_EQ(keys, (std::vector<std::string_view>{"tabId", "input", "bounds", "visible"}));
    EXPECT_EQ(find_command("download_official_update")->args[2].key, "expectedSha256");
    EXPECT_EQ(find_event("browser-download-progress")->payload.size(), 9u);
}
