/*
 * Exercises the POSIX process backend against real programs: start failures and malformed
 * commands, captured runs with their output caps and time limits, detached starts inspected
 * through /proc, and the process, environment, temporary-folder and memory queries. Every test
 * reaches the backend through procs(), which returns the one shared posix_processes() object.
 * Tests that need files use the ProcessTest fixture: SetUp makes a fresh private folder and
 * TearDown removes it. Tests that call setenv unset or restore those variables afterwards, so
 * later tests see the inherited environment. Programs that are not our children are awaited with
 * eventually(), which polls because they cannot be waited for.
 */
#include "platform/process/process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::process {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Processes& procs() { return posix_processes(); }

// A scratch folder removed after each test.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp needs a writable template ending in six X characters and replaces them in place;
        // pattern.data() hands it the string's own buffer, so afterwards pattern holds the created
        // folder's name.
        std::string pattern = (fs::temp_directory_path() / "vantrel-process-XXXXXX").string();
        // A fatal failure in SetUp stops the test before its body runs, so no test body works with
        // an unset dir_.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // The error_code overload makes a failed cleanup be ignored instead of throwing from
        // TearDown.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

// Reads a whole file as raw bytes; a file that cannot be opened gives an empty string because
// nothing is copied. It serves both for output files and for /proc entries.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Waits (up to a generous bound) until `done` holds.
template <class F>
bool eventually(F done, std::chrono::milliseconds bound = 10s) {
    // Polls every 20 ms until the bound passes; the check after the loop gives done one last
    // chance, so a condition that became true during the final sleep still counts.
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return done();
}

// Each part must end with a NUL and bytes after the last NUL are dropped: "a\0\0" gives {"a", ""}
// while "a\0b" gives {"a"}. This matches printf's "%s\0" output, which ends every argument with a
// NUL.
std::vector<std::string> split_nul(const std::string& s) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\0') {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// --- Start failures -----------------------------------------------------------------------

TEST_F(ProcessTest, StartFailuresCarryTheSystemText) {
    // A script with no execute permission (owner read and write only), so starting it must fail
    // even though its text is a valid script.
    const fs::path not_executable = dir_ / "plain.txt";
    std::ofstream(not_executable) << "#!/bin/sh\necho hi\n";
    fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);

    struct Case {
        std::string program;
        std::string message;
    };
    // Each program must fail with the same text through both start_detached and run; the bare name
    // goes through the PATH search and still reports the missing file, and a folder is refused as
    // not executable.
    const std::vector<Case> cases = {
        {"/nonexistent/vantrel-no-such-program", "No such file or directory"},
        {"vantrel-no-such-program-on-path", "No such file or directory"},
        {not_executable.string(), "Permission denied"},
        {dir_.string(), "Permission denied"},  // a folder
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        const auto started = procs().start_detached({c.program, {"serve"}, {}});
        ASSERT_FALSE(started.ok());
        EXPECT_EQ(started.error(), c.message);

        // Default RunLimits: 10 s and 1 000 000 bytes per stream.
        const auto ran = procs().run({c.program, {}, {}}, {});
        ASSERT_FALSE(ran.ok());
        EXPECT_EQ(ran.error(), c.message);
    }
}

TEST(ProcessCommand, MalformedCommandsAreRefusedBeforeStarting) {
    // The explicit lengths keep embedded NULs that a plain literal would cut off. Each command
    // breaks one rule of Command, and a message ending in "." shows the backend's own sentence
    // rather than system text, so the check happened before anything was started.
    const std::vector<Command> bad = {
        {"", {}, {}},
        {std::string("tr\0ue", 5), {}, {}},
        {"true", {std::string("a\0b", 3)}, {}},
        {"true", {}, {{"", "x"}}},
        {"true", {}, {{"A=B", "x"}}},
        {"true", {}, {{"A", std::string("x\0y", 3)}}},
    };
    for (const auto& c : bad) {
        const auto r = procs().run(c, {});
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().back(), '.');
        EXPECT_FALSE(procs().start_detached(c).ok());
    }
}

// --- Captured runs ------------------------------------------------------------------------

TEST(ProcessRun, CapturesBothStreamsSeparately) {
    struct Case {
        std::string script;
        std::string out, err;
        int exit_code;
    };
    // The cases cover both streams, a non-zero exit with empty stderr, bytes that are not text
    // including NUL, and a program that closes both pipes before exiting, where the run must still
    // deliver its exit code.
    const std::vector<Case> cases = {
        {"printf out; printf err >&2", "out", "err", 0},
        {"printf 'line 1\\nline 2\\n'; exit 3", "line 1\nline 2\n", "", 3},
        {"printf 'only error' >&2; exit 1", "", "only error", 1},
        {"printf '\\001\\377\\000x'", std::string("\x01\xFF\0x", 4), "", 0},
        {"exec 1>&- 2>&-; exit 0", "", "", 0},  // closes both streams before exiting
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // The shell here is the test's own choice of program; the backend adds none.
        const auto r = procs().run({"/bin/sh", {"-c", c.script}, {}}, {});
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r->out, c.out);
        EXPECT_EQ(r->err, c.err);
        ASSERT_TRUE(r->exit_code.has_value());
        EXPECT_EQ(*r->exit_code, c.exit_code);
        EXPECT_FALSE(r->timed_out);
        EXPECT_EQ(r->succeeded(), c.exit_code == 0);
    }
}

TEST(ProcessRun, StandardInputIsTheNullDevice) {
    // cat copies standard input until its end; with /dev/null it ends at once with no output
    // instead of waiting until the 5 s limit.
    const auto r = procs().run({"cat", {}, {}}, {5s, 1000});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->succeeded());
    EXPECT_EQ(r->out, "");
}

TEST(ProcessRun, OutputBeyondTheCapIsDroppedWithoutStallingTheChild) {
    // 300 000 bytes against a cap of 1000: if reading stopped at the cap, the child would block on
    // a full pipe and the 20 s limit would fire. The 5 bytes on stderr stay under the cap, so only
    // stdout is marked truncated.
    const auto r =
        procs().run({"/bin/sh", {"-c", "head -c 300000 /dev/zero; head -c 5 /dev/zero >&2"}, {}}, {20s, 1000});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->timed_out);
    EXPECT_TRUE(r->succeeded());
    EXPECT_EQ(r->out, std::string(1000, '\0'));
    EXPECT_TRUE(r->out_truncated);
    EXPECT_EQ(r->err, std::string(5, '\0'));
    EXPECT_FALSE(r->err_truncated);
}

TEST(ProcessRun, TimeLimitEndsASleepingProgram) {
    const auto start = std::chrono::steady_clock::now();
    // A 300 ms limit on a 30 s sleep: the run ends by SIGKILL, so there is no exit code, and the
    // 15 s bound below leaves room for a slow machine.
    const auto r = procs().run({"sleep", {"30"}, {}}, {300ms, 1000});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->timed_out);
    EXPECT_FALSE(r->succeeded());
    EXPECT_FALSE(r->exit_code.has_value());
    ASSERT_TRUE(r->signal.has_value());
    EXPECT_EQ(*r->signal, SIGKILL);
    EXPECT_LT(took, 15s);  // far below the 30 s sleep
}

TEST(ProcessRun, TimeLimitKillsTheWholeProcessGroup) {
    // The background sleep keeps the output pipe open after the shell would be gone.
    const auto r = procs().run({"/bin/sh", {"-c", "sleep 30 & echo $!; wait"}, {}}, {500ms, 1000});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->timed_out);
    // atoi reads the pid's digits and stops at the newline that echo added.
    const int background = std::atoi(r->out.c_str());
    ASSERT_GT(background, 0) << r->out;
    // The background sleep is the shell's child, not ours, so its end is polled; the test requires
    // it to end, which killing only the shell would not bring about.
    EXPECT_TRUE(eventually([&] { return !procs().is_running(background); }));
}

TEST(ProcessRun, ExtraEnvironmentReachesTheChild) {
    // The child inherits this process's environment; both variables are unset right after the run
    // so later tests are unaffected.
    ASSERT_EQ(::setenv("VANTREL_TEST_OVERRIDDEN", "old value", 1), 0);
    ASSERT_EQ(::setenv("VANTREL_TEST_INHERITED", "inherited", 1), 0);
    // The added value holds spaces, "=", quotes and $HOME to show it arrives as raw bytes with
    // nothing expanded; env prints one NAME=value line per variable.
    const auto r = procs().run({"env",
                                {},
                                {{"VANTREL_TEST_ADDED", "a b=c \"q\" $HOME"},
                                 {"VANTREL_TEST_OVERRIDDEN", "new value"},
                                 {"VANTREL_TEST_EMPTY", ""}}},
                               {});
    ::unsetenv("VANTREL_TEST_OVERRIDDEN");
    ::unsetenv("VANTREL_TEST_INHERITED");
    ASSERT_TRUE(r.ok()) << r.error();
    const std::string& env = r->out;
    // The newlines on both sides make this a whole-line match, so a longer name or a longer value
    // cannot satisfy it.
    EXPECT_NE(env.find("\nVANTREL_TEST_ADDED=a b=c \"q\" $HOME\n"), std::string::npos) << env;
    EXPECT_NE(env.find("\nVANTREL_TEST_OVERRIDDEN=new value\n"), std::string::npos);
    // The overridden value must be gone entirely, not merely followed by a second entry.
    EXPECT_EQ(env.find("old value"), std::string::npos);
    EXPECT_NE(env.find("\nVANTREL_TEST_EMPTY=\n"), std::string::npos);
    EXPECT_NE(env.find("\nVANTREL_TEST_INHERITED=inherited\n"), std::string::npos);
}

TEST(ProcessRun, ArgumentsArriveUnchangedWithoutAShell) {
    // printf's own format prints each argument followed by NUL; no shell is involved, so
    // nothing below may be split, expanded or unquoted.
    const std::vector<std::string> args = {
        "two words",
        "\"double quoted\"",
        "'single quoted'",
        "$HOME",
        "*",
        "a;b|c&&d > out",
        "",
        "back\\slash",
        "`whoami`",
        "$(id)",
        "\xC3\xA9t\xC3\xA9",
        "line\nbreak",
        "%s %d",
        " lead and trail ",
    };
    // printf interprets the \0 in its own format, printing a NUL after each argument, and reuses
    // the format for every further argument.
    Command c{"printf", {"%s\\0"}, {}};
    c.args.insert(c.args.end(), args.begin(), args.end());
    const auto r = procs().run(c, {});
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(r->succeeded()) << r->err;
    // The empty argument and the one with a line break survive only because each part ends with
    // its own NUL.
    EXPECT_EQ(split_nul(r->out), args);
}

// --- Detached starts ----------------------------------------------------------------------

TEST_F(ProcessTest, DetachedProgramGetsEnvironmentAndArguments) {
    const fs::path out = dir_ / "out.txt";
    // With sh -c the word after the script ("sh") becomes $0, so the quoted argument is $1 and the
    // output path $2. Writing to a .tmp file and renaming it means the output file appears
    // complete, so the poll below never reads half a result.
    const auto pid = procs().start_detached(
        {"/bin/sh",
         {"-c", "printf '%s|%s' \"$VANTREL_DETACHED\" \"$1\" > \"$2.tmp\" && mv \"$2.tmp\" \"$2\"", "sh",
          "arg with 'quotes'", out.string()},
         {{"VANTREL_DETACHED", "from parent"}}});
    ASSERT_TRUE(pid.ok()) << pid.error();
    EXPECT_GT(*pid, 0);
    // The detached program is not our child, so its end cannot be waited for; the finished file is
    // polled for instead.
    ASSERT_TRUE(eventually([&] { return fs::exists(out); }));
    EXPECT_EQ(read_file(out), "from parent|arg with 'quotes'");
}

TEST(ProcessDetached, NewSessionNullStreamsNoInheritedDescriptors) {
    // sleep 20 keeps the program alive long enough to inspect /proc; it is killed at the end.
    const auto pid = procs().start_detached({"sleep", {"20"}, {}});
    ASSERT_TRUE(pid.ok()) << pid.error();
    ASSERT_TRUE(procs().is_running(*pid));
    const fs::path proc = "/proc/" + std::to_string(*pid);

    // /proc/<pid>/stat: "pid (comm) state ppid pgrp session ..."
    ASSERT_TRUE(eventually([&] { return read_file(proc / "comm") == "sleep\n"; }));
    // Once comm reads "sleep" the exec has happened. comm may contain spaces or parentheses, so
    // parsing starts after the last ')', skipping it and the following space; state, ppid, pgrp
    // and session follow in that order.
    const std::string stat = read_file(proc / "stat");
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    int ppid = 0, pgrp = 0, session = 0;
    fields >> state >> ppid >> pgrp >> session;
    // A session of its own, led by the short-lived intermediate process, so the program can
    // never take a controlling terminal.
    EXPECT_NE(session, static_cast<int>(::getsid(0)));
    EXPECT_EQ(pgrp, session);
    EXPECT_NE(session, *pid);
    EXPECT_NE(ppid, ::getpid());  // not our child

    // The program itself may hold a descriptor for a moment while it starts (the C library
    // reading its locale), so an inherited one is told apart by staying open.
    std::vector<std::string> fds;
    // Directory order is unspecified, hence the sort; it passes only when exactly descriptors 0, 1
    // and 2 remain, and fds is kept outside for the failure message.
    const auto only_standard_streams = [&] {
        fds.clear();
        for (const auto& e : fs::directory_iterator(proc / "fd")) fds.push_back(e.path().filename().string());
        std::sort(fds.begin(), fds.end());
        return fds == std::vector<std::string>{"0", "1", "2"};
    };
    EXPECT_TRUE(eventually(only_standard_streams)) << "descriptors still open: " << fds.size();
    // Every standard stream links to /dev/null, so the program reads nothing and its output is
    // discarded.
    for (const char* fd : {"0", "1", "2"}) EXPECT_EQ(fs::read_symlink(proc / "fd" / fd), "/dev/null");

    ::kill(*pid, SIGKILL);
    // The kill takes effect asynchronously, so the end is polled.
    EXPECT_TRUE(eventually([&] { return !procs().is_running(*pid); }));
}

// --- Process facts ------------------------------------------------------------------------

TEST(ProcessFacts, RunningChecks) {
    EXPECT_TRUE(procs().is_running(procs().current_pid()));
    EXPECT_EQ(procs().current_pid(), static_cast<int>(::getpid()));
    // Zero and negative ids must never count as running.
    EXPECT_FALSE(procs().is_running(0));
    EXPECT_FALSE(procs().is_running(-1));

    // A pid that just ended and was reaped by us: taken from a run that printed its own pid.
    const auto self = procs().run({"/bin/sh", {"-c", "echo $$"}, {}}, {});
    ASSERT_TRUE(self.ok());
    // run reaps its child before returning, so the shell's own pid ($$) must read as not running.
    EXPECT_FALSE(procs().is_running(std::atoi(self->out.c_str())));
}

TEST(ProcessFacts, ExecutablePath) {
    const auto path = procs().executable_path();
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_TRUE(path->is_absolute());
    // The test binary's own file name, so the build target must be named vantrel_process_tests.
    EXPECT_EQ(path->filename(), "vantrel_process_tests");
}

TEST(ProcessFacts, EnvironmentLookupTable) {
    // Three settings: valid UTF-8, empty, and bytes that are not UTF-8; the last must come back
    // with its raw bytes and the invalid state.
    ASSERT_EQ(::setenv("VANTREL_ENV_VALID", "C:\\Users\\\xC3\xA9", 1), 0);
    ASSERT_EQ(::setenv("VANTREL_ENV_EMPTY", "", 1), 0);
    ASSERT_EQ(::setenv("VANTREL_ENV_INVALID", "/home/\xFF\xFE", 1), 0);
    ::unsetenv("VANTREL_ENV_ABSENT");
    using S = EnvLookup::State;
    struct Case {
        std::string name;
        S state;
        std::string value;
    };
    // Names that cannot exist, empty or containing "=", read as absent rather than as errors.
    const std::vector<Case> cases = {
        {"VANTREL_ENV_VALID", S::present, "C:\\Users\\\xC3\xA9"},
        {"VANTREL_ENV_EMPTY", S::present, ""},
        {"VANTREL_ENV_INVALID", S::invalid, "/home/\xFF\xFE"},
        {"VANTREL_ENV_ABSENT", S::absent, ""},
        {"", S::absent, ""},
        {"VANTREL_ENV_VALID=x", S::absent, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const EnvLookup e = procs().environment(c.name);
        EXPECT_EQ(e.state, c.state);
        EXPECT_EQ(e.value, c.value);
        EXPECT_EQ(e.present(), c.state == S::present);
    }
    ::unsetenv("VANTREL_ENV_VALID");
    ::unsetenv("VANTREL_ENV_EMPTY");
    ::unsetenv("VANTREL_ENV_INVALID");
}

TEST(ProcessFacts, TemporaryFolder) {
    // The text getenv points to may not survive the setenv calls below, so it is copied first.
    const char* saved = std::getenv("TMPDIR");
    const std::optional<std::string> original = saved ? std::optional<std::string>(saved) : std::nullopt;
    ::setenv("TMPDIR", "/var/tmp/vantrel", 1);
    EXPECT_EQ(procs().temp_dir(), fs::path("/var/tmp/vantrel"));
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(procs().temp_dir(), fs::path("/tmp"));
    ::unsetenv("TMPDIR");
    EXPECT_EQ(procs().temp_dir(), fs::path("/tmp"));
    // Restores TMPDIR only if it was set; otherwise the unset above already matches the starting
    // state.
    if (original) ::setenv("TMPDIR", original->c_str(), 1);
}

// --- Memory -------------------------------------------------------------------------------

TEST(ProcessMemory, ParsesStatusText) {
    // 20480 kB of VmRSS gives 20480 × 1024 = 20 971 520 bytes; private is RssAnon plus VmSwap,
    // (12288 + 100) × 1024 = 12 685 312. VmPeak, RssFile and the other lines are ignored.
    const std::string full =
        "Name:\tvantrel\nVmPeak:\t  999999 kB\nVmRSS:\t   20480 kB\nRssAnon:\t   12288 kB\n"
        "RssFile:\t    8192 kB\nVmSwap:\t     100 kB\nThreads:\t4\n";
    const auto m = parse_proc_status_memory(full);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->resident_bytes, 20480u * 1024);
    EXPECT_EQ(m->private_bytes, (12288u + 100u) * 1024);

    // Without VmSwap: 4 kB gives 4096 bytes and private is RssAnon alone, 3 × 1024 = 3072.
    const auto no_swap = parse_proc_status_memory("VmRSS:\t 4 kB\nRssAnon:\t 3 kB\n");
    ASSERT_TRUE(no_swap.ok());
    EXPECT_EQ(no_swap->resident_bytes, 4096u);
    EXPECT_EQ(no_swap->private_bytes, 3072u);

    // Kernel threads have no VmRSS line; a malformed figure is not guessed at.
    for (const char* bad :
         {"Name:\tkthreadd\nThreads:\t1\n", "VmRSS:\t abc kB\n", "VmRSS:\t 12 MB\n", "VmRSSX:\t 12 kB\n", ""}) {
        SCOPED_TRACE(bad);
        // A non-number, a unit other than kB, a longer name beginning with VmRSS and empty text
        // all fail with the same sentence, so the name must match exactly.
        const auto r = parse_proc_status_memory(bad);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "The process status has no resident memory figure.");
    }
}

TEST(ProcessMemory, ReadsThisProcess) {
    const auto m = procs().memory_usage(procs().current_pid());
    ASSERT_TRUE(m.ok()) << m.error();
    // A running test process has resident and private memory, so both figures are above zero.
    EXPECT_GT(m->resident_bytes, 0u);
    EXPECT_GT(m->private_bytes, 0u);

    const auto gone = procs().memory_usage(0x3FFFFFF0);
    ASSERT_FALSE(gone.ok());
    // A pid without a /proc entry fails with the system's text from opening its status file, not
    // with our sentence.
    EXPECT_EQ(gone.error(), "No such file or directory");
}

}  // namespace
}  // namespace vantrel::process
