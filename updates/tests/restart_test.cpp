/*
 * Tests restart_into_update. It accepts an installer only if the path resolves strictly inside the
 * updates folder, has an installer extension and still matches the SHA-256 that VerifiedInstallers
 * recorded. Only then does it copy the running executable into the folder as a clock-named helper,
 * start that copy detached and request exit. Folders builds a temporary layout around FakeRestart,
 * so each refusal can be checked to leave the folder, the started list and the exit count
 * untouched.
 */
#include <gtest/gtest.h>

#include "platform/crypto/sha256.h"
#include "updates/restart.h"
#include "updates/system.h"
#include "updates/tests/temp_folder.h"

using namespace vantrel;
using namespace vantrel::updates;
using namespace vantrel::updates::testing;
namespace fs = std::filesystem;

namespace {

// A system that can run installers, recording what the hand-over starts.
struct FakeRestart final : RestartPlatform {
    fs::path exe;
    std::vector<process::Command> started;
    int exits = 0;

    Status can_install() override { return {}; }
    Result<fs::path> executable_path() override { return exe; }
    std::uint32_t current_pid() override { return 4242; }
    Status start_detached(const process::Command& c) override {
        started.push_back(c);
        return {};
    }
    void request_exit() override { ++exits; }
};

struct FixedClock final : Clock {
    // The helper copy's name embeds this value, giving "corvella-update-helper-1760000000123.exe"
    // below.
    std::int64_t now_ms() const override { return 1'760'000'000'123; }
};

struct Folders {
    // Members initialise in declaration order, so the temporary folder must come first: updates
    // and installer are built from its path.
    TempFolder t;
    fs::path updates = t.path() / "data" / "updates";
    fs::path installer = updates / "Vantrel_0.1.76_x64-setup.exe";
    FakeRestart platform;
    FixedClock clock;
    VerifiedInstallers verified;

    Folders() {
        fs::create_directories(updates);
        write_file(installer, "installer bytes");
        platform.exe = t.path() / "app" / "vantrel";
        fs::create_directories(platform.exe.parent_path());
        write_file(platform.exe, "program bytes");
    }
    // Records the digest of the file's current bytes, so rewriting the file afterwards makes the
    // checksum comparison fail.
    void verify(const fs::path& p) { verified.remember(p, crypto::sha256_hex(read_file(p))); }
    Result<UpdateRestart> restart(std::string_view path) {
        return restart_into_update(platform, clock, verified, updates, path);
    }
};

}  // namespace

TEST(RestartIntoUpdate, HandsAVerifiedInstallerToTheHelper) {
    Folders s;
    s.verify(s.installer);
    // Surrounding spaces are trimmed before the path is resolved.
    auto r = s.restart("  " + s.installer.string() + " ");
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(
        r->to_json().dump(),
        Json({{"installer_path", s.installer.string()}, {"relaunch_path", s.platform.exe.string()}, {"started", true}})
            .dump());
    const fs::path helper = s.updates / "corvella-update-helper-1760000000123.exe";
    // The helper is a byte-for-byte copy of the running executable.
    EXPECT_EQ(read_file(helper), "program bytes");
    ASSERT_EQ(s.platform.started.size(), 1u);
    EXPECT_EQ(s.platform.started[0].program, helper.string());
    EXPECT_EQ(s.platform.started[0].args, (std::vector<std::string>{"--corvella-apply-update", s.installer.string(),
                                                                    "4242", s.platform.exe.string()}));
    EXPECT_EQ(s.platform.exits, 1);
}

TEST(RestartIntoUpdate, OtherFormsOfTheSamePathAreAccepted) {
    Folders s;
    s.verify(s.installer);
    fs::create_symlink(s.updates, s.t.path() / "link");
    const fs::path cwd = fs::current_path();
    // The relative form resolves against the working directory. That directory is restored before
    // the assertion, so a failure does not leave it inside the folder the fixture deletes.
    fs::current_path(s.t.path());
    auto relative = s.restart("data/updates/../updates/Vantrel_0.1.76_x64-setup.exe");
    fs::current_path(cwd);
    ASSERT_TRUE(relative) << relative.error();
    EXPECT_EQ(relative->installer_path, s.installer.string());
    // A path through a link to the updates folder resolves to the canonical installer path, and
    // that is what gets reported.
    auto linked = s.restart((s.t.path() / "link" / "Vantrel_0.1.76_x64-setup.exe").string());
    ASSERT_TRUE(linked) << linked.error();
    EXPECT_EQ(linked->installer_path, s.installer.string());
}

TEST(RestartIntoUpdate, RefusalsBeforeAnythingIsCopiedOrClosed) {
    Folders s;
    // A verified copy outside the folder, a sibling folder sharing the prefix, a link out.
    const fs::path outside = s.t.path() / "Vantrel_0.1.76_x64-setup.exe";
    fs::copy_file(s.installer, outside);
    s.verify(outside);
    fs::create_directories(s.t.path() / "data" / "updates2");
    const fs::path sibling = s.t.path() / "data" / "updates2" / "setup.exe";
    write_file(sibling, "x");
    s.verify(sibling);
    fs::create_symlink(outside, s.updates / "linked-out.exe");
    // Inside the folder but not something this process verified.
    write_file(s.updates / "corvella-update-helper-1.exe", "an earlier helper copy");
    write_file(s.updates / "notes.zip", "zip");
    s.verify(s.updates / "notes.zip");
    const fs::path changed = s.updates / "changed.msi";
    write_file(changed, "verified bytes");
    s.verify(changed);
    write_file(changed, "other bytes");
    s.verify(s.installer);

    struct Case {
        std::string path;
        std::string error;  // empty: any file-system text
    };
    // The messages show the order of the checks. Location comes first, so a verified copy outside
    // or a link leading out is refused. Then the extension, so a verified zip fails, then whether
    // this process verified the file, then the digest. Missing or empty paths fail with whatever
    // the file system reports.
    const Case cases[] = {
        {outside.string(), "Only downloaded Corvella updates can be applied."},
        {sibling.string(), "Only downloaded Corvella updates can be applied."},
        {(s.updates / "linked-out.exe").string(), "Only downloaded Corvella updates can be applied."},
        {s.updates.string(), "Only downloaded Corvella updates can be applied."},
        {(s.updates / "notes.zip").string(), "Only Windows installer files can be applied."},
        {(s.updates / "corvella-update-helper-1.exe").string(), "Only verified Corvella updates can be applied."},
        {changed.string(), "Update checksum mismatch. The installer was not applied."},
        {(s.updates / "missing.exe").string(), ""},
        // A verified installer's path with more after a NUL names no file.
        {s.installer.string() + std::string("\0.txt", 5), "No such file or directory"},
        {"", ""},
    };
    // The folder listing, compared before and after, shows that no refusal copied a helper.
    const auto before = names_in(s.updates);
    for (const auto& c : cases) {
        auto r = s.restart(c.path);
        ASSERT_FALSE(r) << c.path;
        if (c.error.empty()) EXPECT_FALSE(r.error().empty()) << c.path;
        else EXPECT_EQ(r.error(), c.error) << c.path;
    }
    EXPECT_EQ(names_in(s.updates), before);
    EXPECT_TRUE(s.platform.started.empty());
    EXPECT_EQ(s.platform.exits, 0);
}

TEST(RestartIntoUpdate, ThisSystemRefusesBeforeCopyingOrClosing) {
    Folders s;
    s.verify(s.installer);
    int exits = 0;
    // The real platform reports exit requests through this callback. Off Windows it refuses at the
    // install check, so no helper is copied and the callback never runs.
    auto platform = system_restart_platform([&] { ++exits; });
    auto r = restart_into_update(*platform, s.clock, s.verified, s.updates, s.installer.string());
#ifdef _WIN32
    GTEST_SKIP() << "installers run here";
#else
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Installing updates is not supported on this platform.");
    EXPECT_EQ(names_in(s.updates), std::vector<std::string>{"Vantrel_0.1.76_x64-setup.exe"});
    EXPECT_EQ(exits, 0);
#endif
}

TEST(RestartIntoUpdate, InsideMeansStrictlyBelowTheFolder) {
    // Paths are compared by whole components: the folder itself is not inside, a trailing
    // separator on the folder changes nothing, and "updates2" is not below "updates".
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"/a/updates/x.exe", "/a/updates", true},
        {"/a/updates/sub/x.exe", "/a/updates", true},
        {"/a/updates/x.exe", "/a/updates/", true},
        {"/a/updates", "/a/updates", false},
        {"/a/updates2/x.exe", "/a/updates", false},
        {"/a/x.exe", "/a/updates", false},
        {"/", "/a/updates", false},
    };
    for (const auto& [path, folder, inside] : cases)
        EXPECT_EQ(is_inside(path, folder), inside) << path << " in " << folder;
}
