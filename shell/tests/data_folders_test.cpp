/*
 * Checks where per-user data lives. data_folder chooses among LOCALAPPDATA, APPDATA, HOME and a
 * temporary-folder fallback, the named subfolders are built on that choice, and the shell folder
 * follows XDG. It also checks UTF-8 validation of process variables and the millisecond clock.
 * Lookups are injected through env_of, so only the process_env test touches the real environment.
 */
#include <gtest/gtest.h>

#include <map>

#include "shell/clock.h"
#include "shell/data_folders.h"

using namespace vantrel::folders;
namespace fs = std::filesystem;

namespace {
// The map is copied into the lambda so the lookup outlives the caller's map; a name not in the map
// reads as unset.
EnvLookup env_of(std::map<std::string, std::string> vars) {
    return [vars](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}
}  // namespace

TEST(DataFolder, RuleTable) {
    const fs::path tmp = "/tmp";
    struct Case {
        std::map<std::string, std::string> env;
        fs::path folder;
    };
    // The order is LOCALAPPDATA, then APPDATA, then HOME, then the given temp folder. An empty
    // value still counts as set and gives a relative path, and the folder name differs between the
    // LOCALAPPDATA/temp and APPDATA/HOME cases.
    const Case cases[] = {
        {{{"LOCALAPPDATA", "/l"}, {"APPDATA", "/a"}, {"HOME", "/h"}}, "/l/CorvellaBrowser"},
        {{{"APPDATA", "/a"}, {"HOME", "/h"}}, "/a/.corvella-browser"},
        {{{"HOME", "/home/u"}}, "/home/u/.corvella-browser"},
        {{}, "/tmp/CorvellaBrowser"},
        {{{"LOCALAPPDATA", ""}, {"HOME", "/h"}}, "CorvellaBrowser"},  // empty value used as is: relative
        {{{"HOME", ""}}, ".corvella-browser"},
    };
    for (const auto& c : cases) EXPECT_EQ(data_folder(env_of(c.env), tmp), c.folder);

    const auto appdata = env_of({{"APPDATA", "/roam"}});
    // Subfolders are appended to whichever folder data_folder picks.
    EXPECT_EQ(quarantine_folder(appdata, tmp), fs::path("/roam/.corvella-browser/quarantine"));
    EXPECT_EQ(activity_folder(appdata, tmp), fs::path("/roam/.corvella-browser/activity"));
    EXPECT_EQ(updates_folder(env_of({}), tmp), fs::path("/tmp/CorvellaBrowser/updates"));
}

TEST(DataFolder, ShellFolderFollowsXdg) {
    EXPECT_EQ(*shield_list_file(env_of({{"HOME", "/h"}})),
              fs::path("/h/.local/share/com.corvella.browser/browser-shield-hosts.txt"));
    EXPECT_EQ(*shell_folder(env_of({{"HOME", "/h"}, {"XDG_DATA_HOME", "/x"}})), fs::path("/x/com.corvella.browser"));
    // A relative XDG_DATA_HOME is ignored in favour of HOME/.local/share; with neither variable
    // set the result is an error, not a guessed folder.
    EXPECT_EQ(*shell_folder(env_of({{"HOME", "/h"}, {"XDG_DATA_HOME", "rel"}})),
              fs::path("/h/.local/share/com.corvella.browser"));
    EXPECT_FALSE(shell_folder(env_of({})).ok());
}

TEST(DataFolder, ProcessEnvironmentRejectsInvalidUtf8) {
    // A valid UTF-8 value is returned as is, while invalid bytes or an unset variable give
    // nullopt; the variable is removed at the end.
    setenv("VANTREL_TEST_VALUE", "caf\xc3\xa9", 1);
    EXPECT_EQ(process_env("VANTREL_TEST_VALUE"), "caf\xc3\xa9");
    setenv("VANTREL_TEST_VALUE", "caf\xe9", 1);
    EXPECT_EQ(process_env("VANTREL_TEST_VALUE"), std::nullopt);
    unsetenv("VANTREL_TEST_VALUE");
    EXPECT_EQ(process_env("VANTREL_TEST_VALUE"), std::nullopt);
}

TEST(Clock, NowIsMillisecondsSinceTheEpochAndNeverNegative) {
    using namespace std::chrono;
    EXPECT_EQ(vantrel::unix_millis(system_clock::time_point(milliseconds(1700000000123))), 1700000000123);
    // Sub-millisecond parts are truncated, so 1999 microseconds gives 1, and times before the
    // epoch clamp to 0.
    EXPECT_EQ(vantrel::unix_millis(system_clock::time_point(microseconds(1999))), 1);
    EXPECT_EQ(vantrel::unix_millis(system_clock::time_point(-hours(24))), 0);
}
