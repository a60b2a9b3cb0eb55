/*
 * Checks start-up decisions: how select_mode sorts an argument vector into interactive,
 * update-helper or refused, when the loader hand-off runs and how its script quotes the version,
 * how a recorded shell reset switches the first address from the loader page to app.html, and how
 * the render-blocking feature is merged into the engine flags.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "shell/config.h"
#include "shell/startup.h"

using namespace vantrel::startup;

TEST(StartupMode, ArgumentVectorTable) {
    using V = std::vector<std::string>;
    const std::string flag(kUpdateHelperFlag);
    struct Case {
        V argv;
        int kind;  // 0 interactive, 1 helper, 2 refused
    };
    // The helper flag counts only as the exact second argument. Installer, pid and app path must
    // follow, and extra arguments are allowed. The pid must be plain decimal digits within 32-bit
    // unsigned range: 4294967295 passes, while 4294967296, signs, spaces, letters and empty text
    // are refused.
    const Case cases[] = {
        {V{"vantrel"}, 0},
        {V{}, 0},
        {V{"vantrel", "--Corvella-apply-update", "i", "1", "a"}, 0},
        {V{"vantrel", flag + "=x", "i", "1", "a"}, 0},
        {V{"vantrel", " " + flag, "i", "1", "a"}, 0},
        {V{"vantrel", "i", flag, "1", "a"}, 0},
        {V{"vantrel", flag}, 2},
        {V{"vantrel", flag, "i", "1"}, 2},
        {V{"vantrel", flag, "i", "1", "a"}, 1},
        {V{"vantrel", flag, "i", "1", "a", "more", "args"}, 1},
        {V{"vantrel", flag, "i", "4294967295", "a"}, 1},
        {V{"vantrel", flag, "i", "4294967296", "a"}, 2},
        {V{"vantrel", flag, "i", "12a", "a"}, 2},
        {V{"vantrel", flag, "i", "+5", "a"}, 2},
        {V{"vantrel", flag, "i", "-1", "a"}, 2},
        {V{"vantrel", flag, "i", "", "a"}, 2},
        {V{"vantrel", flag, "i", " 5", "a"}, 2},
    };
    for (const auto& c : cases) {
        const Mode m = select_mode(c.argv);
        // Mode is a variant whose index is the kind; the message shows the pid argument and the
        // vector length.
        EXPECT_EQ(static_cast<int>(m.index()), c.kind)
            << (c.argv.size() > 3 ? c.argv[3] : "") << " / " << c.argv.size();
    }
    // Leading zeros are accepted, so 0042 reads as 42.
    auto helper = std::get<UpdateHelper>(select_mode(V{"vantrel", flag, "C:\\setup.exe", "0042", "/opt/vantrel", "x"}));
    EXPECT_EQ(helper.installer_path, "C:\\setup.exe");
    EXPECT_EQ(helper.pid, 42u);
    EXPECT_EQ(helper.app_path, "/opt/vantrel");
    // Too few arguments after the flag gives this fixed reason.
    EXPECT_EQ(std::get<HelperRefused>(select_mode(V{"vantrel", flag, "i", "1"})).reason,
              "Invalid updater helper arguments.");
}

// The hand-off runs only for the label main exactly, before a load has started, on
// /native-loader.html.
TEST(Handoff, RunsOnlyForTheLoaderPageOfTheMainWebview) {
    EXPECT_TRUE(should_run_handoff("main", true, "/native-loader.html"));
    EXPECT_FALSE(should_run_handoff("main", false, "/native-loader.html"));  // load started
    EXPECT_FALSE(should_run_handoff("main", true, "/app.html"));             // would reload forever
    EXPECT_FALSE(should_run_handoff("main2", true, "/native-loader.html"));
    EXPECT_FALSE(should_run_handoff("browser_main", true, "/native-loader.html"));
    EXPECT_FALSE(should_run_handoff("Main", true, "/native-loader.html"));
}

TEST(Handoff, ScriptCarriesTheVersionAsAStringLiteral) {
    const std::string script = handoff_script(vantrel::config::kVersion);
    EXPECT_NE(script.find("const version = \"0.1.75\";"), std::string::npos);
    EXPECT_NE(script.find("\"cvNativeShellRestartVersion\""), std::string::npos);
    EXPECT_NE(script.find("restart_after_shell_reset"), std::string::npos);
    // Quotes, backslashes and line separators cannot break out of the literal.
    const std::string hostile = handoff_script("1\";alert(1);//\\\u2028");
    EXPECT_NE(hostile.find(R"(const version = "1\";alert(1);//\\\u2028";)"), std::string::npos);
    EXPECT_EQ(vantrel::config::first_address(), "native-loader.html?v=" + std::string(vantrel::config::kVersion));
}

TEST(StartupAddress, TheLoaderUntilThisVersionsResetIsRecorded) {
    // A per-process folder is cleared first, so a leftover record cannot make the first check
    // pass.
    const auto dir = std::filesystem::temp_directory_path() / ("vantrel-reset-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const auto file = dir / "shell" / std::string(kShellResetFile);
    EXPECT_FALSE(shell_reset_recorded(file, "0.1.75")) << "no record yet";
    EXPECT_EQ(first_address(false, "0.1.75"), "native-loader.html?v=0.1.75");
    // Recording succeeds even though the shell folder was removed above, so record_shell_reset
    // must create it.
    ASSERT_TRUE(record_shell_reset(file, "0.1.75"));
    EXPECT_TRUE(shell_reset_recorded(file, "0.1.75"));
    EXPECT_EQ(first_address(true, "0.1.75"), "app.html?v=0.1.75&native=1");
    // Another version's record, a longer text or an empty version do not count.
    EXPECT_FALSE(shell_reset_recorded(file, "0.1.76"));
    EXPECT_FALSE(shell_reset_recorded(file, "0.1.7"));
    EXPECT_FALSE(shell_reset_recorded(file, ""));
    // A new record replaces the old one; only the latest version counts.
    ASSERT_TRUE(record_shell_reset(file, "0.1.76"));
    EXPECT_FALSE(shell_reset_recorded(file, "0.1.75"));
    EXPECT_TRUE(shell_reset_recorded(file, "0.1.76"));
    // After writing, the record must be the only file in its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file.parent_path()), {}), 1)
        << "no temporary file left";
    std::filesystem::remove_all(dir);
}

TEST(EngineFlags, TheRenderBlockingFeatureJoinsTheBlinkFeatureList) {
    // with_blink_feature adds the feature to the last --enable-blink-features switch that stands
    // as its own word. Without one it appends a new switch, trimming a trailing space. An empty
    // list takes the feature without a comma, and an exact existing list item leaves the flags
    // unchanged.
    const std::string f(kRenderBlockingFeature);
    const std::pair<const char*, std::string> cases[] = {
        {"", "--enable-blink-features=" + f},
        {"--no-first-run", "--no-first-run --enable-blink-features=" + f},
        {"--no-first-run ", "--no-first-run --enable-blink-features=" + f},
        {"--enable-blink-features=A", "--enable-blink-features=A," + f},
        {"--enable-blink-features= --x", "--enable-blink-features=" + f + " --x"},
        {"--enable-blink-features=A,B --x=\"a b\"", "--enable-blink-features=A,B," + f + " --x=\"a b\""},
        // Only the last switch counts with the engine; the earlier one is left as it is.
        {"--enable-blink-features=A --enable-blink-features=B",
         "--enable-blink-features=A --enable-blink-features=B," + f},
        // Already there, alone or in a list: unchanged.
        {"--enable-blink-features=BlockingAttribute", "--enable-blink-features=BlockingAttribute"},
        {"--enable-blink-features=A,BlockingAttribute,C", "--enable-blink-features=A,BlockingAttribute,C"},
        // A longer name that starts with it is another feature; a switch inside another is not one.
        {"--enable-blink-features=BlockingAttributeX", "--enable-blink-features=BlockingAttributeX," + f},
        {"--x=--enable-blink-features=A", "--x=--enable-blink-features=A --enable-blink-features=" + f},
    };
    for (const auto& [flags, expected] : cases)
        EXPECT_EQ(with_blink_feature(flags, kRenderBlockingFeature), expected) << flags;
}
