/*
 * Tests the shield commands against a tab double that records what it runs. set_mode stores the
 * normalised mode, runs the runtime script in the tab whose label comes from the sanitised
 * identifier, and returns mode, block count and recent hosts. The mode is stored before the
 * identifier is checked, so a refused identifier still leaves its mode behind, and ShieldModes
 * caps how many are kept. A last test pins the fixed shape of the runtime script.
 */
#include <gtest/gtest.h>
#include <set>

#include "shield/state.h"
#include "shield/commands.h"
#include "shield/filter.h"
#include "shield/runtime_script.h"

using namespace vantrel;
using namespace vantrel::shield;

namespace {

// Records a script only for labels listed in existing, so any other label acts as a tab without a
// webview, which the command must pass over without error.
struct FakeTabs : TabScripts {
    std::set<std::string> existing;
    std::vector<std::pair<std::string, std::string>> ran;  // label, script
    void run_if_exists(std::string_view label, std::string_view script) override {
        if (existing.count(std::string(label))) ran.emplace_back(label, script);
    }
};

TEST(ShieldCommands, SettingAModeStoresItRunsTheRuntimeInTheTabAndReports) {
    ShieldState state;
    FakeTabs tabs;
    tabs.existing = {"browser_cmd-1"};
    // One blocked request before any mode is set, so the status below reports a count of 1 and
    // that host: set_mode returns counters it did not produce itself.
    RequestFilter(state, "cmd-1", "news.example").check("https://ads.doubleclick.net/x");

    auto status = set_mode(state, tabs, "cmd-1", "strict");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(to_json(*status).dump(), R"({"mode":"strict","blocked":1,"recent":["ads.doubleclick.net"]})");
    ASSERT_EQ(tabs.ran.size(), 1u);
    EXPECT_EQ(tabs.ran[0].first, "browser_cmd-1");
    EXPECT_EQ(tabs.ran[0].second, runtime_script("strict"));

    // Capitals are not the word: stored and reported as "standard". The count stays.
    status = set_mode(state, tabs, "cmd-1", "STRICT");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(status->mode, "standard");
    EXPECT_EQ(status->blocked, 1u);
    EXPECT_EQ(read_status(state, "cmd-1")->mode, "standard");
}

TEST(ShieldCommands, ATabWithoutAWebviewIsNoError) {
    ShieldState state;
    FakeTabs tabs;
    auto status = set_mode(state, tabs, "cmd-absent", "off");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(to_json(*status).dump(), R"({"mode":"off","blocked":0,"recent":[]})");
    EXPECT_TRUE(tabs.ran.empty());
}

TEST(ShieldCommands, AnInvalidIdentifierIsRefusedAfterItsModeIsStored) {
    ShieldState state;
    FakeTabs tabs;
    const std::string too_long(81, 'x');
    // Both identifiers are invalid, yet each is well under the 320-byte storage limit, so
    // ShieldModes::set keeps their mode while the command reports failure.
    for (const std::string& id : {std::string(), too_long}) {
        auto status = set_mode(state, tabs, id, "off");
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error(), "Invalid browser tab identifier.");
        auto later = read_status(state, id);
        ASSERT_TRUE(later.ok());
        EXPECT_EQ(later->mode, "off");
    }
    EXPECT_TRUE(tabs.ran.empty());
}

// Identifiers sent again and again, refused ones included, do not grow the table without
// end: the mode set longest ago is forgotten first, and an identifier longer than any valid
// one is not kept.
TEST(ShieldCommands, TheModeTableIsBounded) {
    ShieldState state;
    FakeTabs tabs;
    // The loop's 4,996 identifiers plus bound-first make 4,997 distinct entries, so 901 evictions
    // take identifiers 0 to 100, then bound-first, then 101 to 899; setting bound-first again
    // re-inserts it and evicts 900, leaving exactly 4,096.
    const std::size_t total = ShieldModes::kMaxTabs + 900;
    for (std::size_t i = 0; i < total; ++i) {
        // Even indices give 81 characters and a suffix: refused as identifiers but short enough to
        // be stored, so they compete for the same slots.
        const std::string id = (i % 2 ? "bound-" : std::string(81, 'r') + "-") + std::to_string(i);
        (void)set_mode(state, tabs, id, "strict");
        if (i == 100) (void)set_mode(state, tabs, "bound-first", "off");
        if (i == total - 1) (void)set_mode(state, tabs, "bound-first", "off");  // set again: kept
    }
    const auto size = state.modes.with([](const ShieldModes& m) { return m.size(); });
    EXPECT_EQ(*size, ShieldModes::kMaxTabs);
    EXPECT_EQ(read_status(state, "bound-1")->mode, "standard");  // the earliest: forgotten
    EXPECT_EQ(read_status(state, "bound-" + std::to_string(total - 1))->mode, "strict");
    EXPECT_EQ(read_status(state, "bound-first")->mode, "off");

    // At one mebibyte this exceeds kMaxKeptIdBytes, so set returns before touching the table and
    // the read falls back to standard.
    const std::string huge(1 << 20, 'h');
    EXPECT_EQ(set_mode(state, tabs, huge, "off").error(), "Invalid browser tab identifier.");
    EXPECT_EQ(read_status(state, huge)->mode, "standard");
}

TEST(ShieldCommands, TheRuntimeRunsInTheTabNamedByTheSanitisedIdentifier) {
    ShieldState state;
    FakeTabs tabs;
    // A dot and a space both sanitise to an underscore, so a.b and a b reach this one label.
    tabs.existing = {"browser_a_b"};
    ASSERT_TRUE(set_mode(state, tabs, "a.b", "standard").ok());
    ASSERT_EQ(tabs.ran.size(), 1u);
    // State stays keyed by the identifier as sent: "a b" is a different entry with the same tab.
    EXPECT_EQ(read_status(state, "a b")->mode, "standard");
    ASSERT_TRUE(set_mode(state, tabs, "a b", "off").ok());
    EXPECT_EQ(read_status(state, "a.b")->mode, "standard");
    EXPECT_EQ(tabs.ran.size(), 2u);
}

TEST(ShieldCommands, AnUnseenTabReportsTheDefaults) {
    ShieldState state;
    auto status = read_status(state, "never-seen");
    ASSERT_TRUE(status.ok());
    EXPECT_EQ(to_json(*status).dump(), R"({"mode":"standard","blocked":0,"recent":[]})");
}

TEST(ShieldRuntimeScript, CarriesTheModeAsAJsonStringAndTheFixedTexts) {
    const std::string script = runtime_script("off");
    // Only the opening and the closing invocation are pinned byte for byte; the other texts need
    // only appear somewhere.
    EXPECT_TRUE(script.starts_with("(function () {\n  var mode = \"off\";"));
    EXPECT_TRUE(script.ends_with("})();"));
    for (std::string_view part :
         {"__corvellaShieldMode", "__corvellaShieldRuntimeInstalled", "Cryptomining worker blocked by Corvella Shield.",
          "\"SecurityError\"", "\"Protected GPU\"", "37446", "msclkid", "history.replaceState(history.state"})
        EXPECT_NE(script.find(part), std::string::npos) << part;
}

}  // namespace
