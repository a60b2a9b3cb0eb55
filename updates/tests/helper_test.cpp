/*
 * Tests for the update helper. The first tests cover the text functions: pulling a version from an
 * installer name or from probe output, formatting statuses and log lines, and building command
 * vectors. The later tests drive run_update_helper through a scripted HelperPlatform, which waits
 * for the old process to close, runs the installer up to three times, reads the installed version
 * after each run, logs each run and relaunches the application. FakeSystem feeds answers from
 * queues and records every call, so the tests can check exact sequences of pauses, runs, log
 * writes and starts.
 */
#include <gtest/gtest.h>

#include <deque>
#include <set>

#include "shell/startup.h"
#include "updates/helper.h"

using namespace vantrel;
using namespace vantrel::updates;
using std::chrono::milliseconds;

TEST(HelperVersion, ExpectedVersionFromTheFileName) {
    // A version here is a run of three dot-separated digit groups, and the first run with exactly
    // three groups wins. So "1.2-setup-3.4.5" skips the two-group "1.2" and gives "3.4.5", while
    // four groups, an empty group or a lone number give nothing.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Vantrel_0.1.76_x64-setup.exe", "0.1.76"},
        {"vantrel-setup-0.1.76.exe", "0.1.76"},
        {"setup.0.1.76.msi", "0.1.76"},
        {"x64-1.2.3.exe", "1.2.3"},  // "64-" ends a run that is not a version
        {"v10.20.30-beta.exe", "10.20.30"},
        {"1.2.3.4-setup.exe", std::nullopt},  // four parts
        {"1.2-setup-3.4.5.exe", "3.4.5"},     // the first run that qualifies
        {"1..2.3.exe", std::nullopt},
        {"..1.2.3...exe", "1.2.3"},
        {"setup.exe", std::nullopt},
        {"2024.exe", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(expected_version(name), want) << name;
}

TEST(HelperVersion, ProbeOutput) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"0.1.76\r\n", "0.1.76"},
        {"  0.1.76 \n", "0.1.76"},
        {"0.1.74.0\r\n", std::nullopt},  // a four-part product version never verifies
        {"0.1\r\n", std::nullopt},
        {"", std::nullopt},
        {"a.b.c", "a.b.c"},  // the parts themselves are not examined
        {"1..2", "1..2"},
    };
    for (const auto& [out, want] : cases) EXPECT_EQ(version_from_probe(out), want) << out;
}

TEST(HelperText, StatusVersionsAndLogLine) {
    // Codes up to 0x7fffffff print in decimal. Codes with the top bit set print as lowercase hex
    // after "0x", so 0xC0000005 becomes "0xc0000005".
    const std::pair<std::uint32_t, std::string> codes[] = {
        {0, "exit code: 0"},
        {1603, "exit code: 1603"},
        {0x7fffffffu, "exit code: 2147483647"},
        {0x80000000u, "exit code: 0x80000000"},
        {0xC0000005u, "exit code: 0xc0000005"},
        {0xffffffffu, "exit code: 0xffffffff"},
    };
    for (const auto& [code, want] : codes) EXPECT_EQ(installer_status(code), want);
    EXPECT_EQ(version_text(std::string("0.1.76")), "Some(\"0.1.76\")");
    EXPECT_EQ(version_text(std::nullopt), "None");
    // The fields come in a fixed order, separated by single spaces with no quoting, so a path
    // containing spaces goes in as it is; the line ends with a newline.
    EXPECT_EQ(log_line({"C:\\Users\\u\\AppData\\Local\\CorvellaBrowser\\updates\\Vantrel_0.1.76.msi", 2, 1603, "0.1.76",
                        std::nullopt, false, "C:\\Program Files\\Vantrel\\Vantrel.exe"}),
              "installer=C:\\Users\\u\\AppData\\Local\\CorvellaBrowser\\updates\\Vantrel_0.1.76.msi attempt=2 "
              "status=exit code: 1603 expected=Some(\"0.1.76\") installed=None verified=false "
              "relaunch=C:\\Program Files\\Vantrel\\Vantrel.exe\n");
}

TEST(HelperText, PathsForDisplayAndTheLog) {
    // The extended-length prefix is dropped for display, and its UNC form turns back into a
    // leading double backslash.
    EXPECT_EQ(display_path("\\\\?\\C:\\Users\\u\\setup.exe"), "C:\\Users\\u\\setup.exe");
    EXPECT_EQ(display_path("\\\\?\\UNC\\server\\share\\setup.exe"), "\\\\server\\share\\setup.exe");
    EXPECT_EQ(display_path("C:\\setup.exe"), "C:\\setup.exe");
    EXPECT_EQ(display_path("/home/u/setup.exe"), "/home/u/setup.exe");
    EXPECT_EQ(log_path("C:\\Users\\u\\updates\\setup.exe"),
              std::filesystem::path("C:\\Users\\u\\updates\\last-update.log"));
    EXPECT_EQ(log_path("/home/u/updates/setup.exe"), std::filesystem::path("/home/u/updates/last-update.log"));
    EXPECT_EQ(log_path("setup.exe"), std::filesystem::path("last-update.log"));
}

TEST(HelperCommands, ArgumentVectorsByteForByte) {
    using Args = std::vector<std::string>;
    const std::string msi = "C:\\Users\\Ann Lee\\updates\\Vantrel_0.1.76.MSI";
    // The MSI choice depends only on the file name's extension, compared without regard to case.
    // Any other file is run directly with "/S /NCRC", and neither form adds environment entries.
    auto c = installer_command(msi);
    EXPECT_EQ(c.program, "msiexec");
    EXPECT_EQ(c.args, (Args{"/i", msi, "/qn", "/norestart"}));
    EXPECT_TRUE(c.env.empty());

    const std::string exe = "C:\\Users\\Ann Lee\\updates\\Vantrel_0.1.76_x64-setup.exe";
    c = installer_command(exe);
    EXPECT_EQ(c.program, exe);
    EXPECT_EQ(c.args, (Args{"/S", "/NCRC"}));
    // An "msi" only in a folder name does not make an MSI.
    EXPECT_EQ(installer_command("C:\\x.msi\\setup.exe").program, "C:\\x.msi\\setup.exe");

    // The PID goes into one filter argument, and the CSV output without a header is what
    // tasklist_reports_running reads.
    c = tasklist_command(4242);
    EXPECT_EQ(c.program, "tasklist");
    EXPECT_EQ(c.args, (Args{"/FI", "PID eq 4242", "/FO", "CSV", "/NH"}));

    // The target path travels only through an environment variable, which the fixed PowerShell
    // text reads with -LiteralPath. Quotes and semicolons in the path therefore stay data and
    // never enter the command text.
    c = version_probe_command("C:\\Program Files\\Vantrel\\Vantrel.exe'; Remove-Item x; '");
    EXPECT_EQ(c.program, "powershell.exe");
    EXPECT_EQ(c.args, (Args{"-NoProfile", "-NonInteractive", "-Command",
                            "(Get-Item -LiteralPath $env:CORVELLA_VERSION_TARGET).VersionInfo.ProductVersion"}));
    ASSERT_EQ(c.env.size(), 1u);
    EXPECT_EQ(c.env[0].first, "CORVELLA_VERSION_TARGET");
    EXPECT_EQ(c.env[0].second, "C:\\Program Files\\Vantrel\\Vantrel.exe'; Remove-Item x; '");

    // The helper's command line, and the mode selection reading it back.
    c = helper_command("C:\\u\\updates\\corvella-update-helper-1760000000000.exe", exe, 4242,
                       "C:\\Program Files\\Vantrel\\Vantrel.exe");
    EXPECT_EQ(c.program, "C:\\u\\updates\\corvella-update-helper-1760000000000.exe");
    EXPECT_EQ(c.args, (Args{"--corvella-apply-update", exe, "4242", "C:\\Program Files\\Vantrel\\Vantrel.exe"}));
    // Putting the program first rebuilds the argv the helper process receives, so this round trip
    // shows helper_command and startup::select_mode agree on argument order. std::get throws if
    // any other mode is selected.
    Args argv{c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto mode = std::get<startup::UpdateHelper>(startup::select_mode(argv));
    EXPECT_EQ(mode.installer_path, exe);
    EXPECT_EQ(mode.pid, 4242u);
    EXPECT_EQ(mode.app_path, "C:\\Program Files\\Vantrel\\Vantrel.exe");
}

TEST(HelperCommands, TasklistOutput) {
    EXPECT_TRUE(tasklist_reports_running("\"Vantrel.exe\",\"4242\",\"Console\",\"1\",\"182,340 K\"\r\n", 4242));
    // Both tasklist's informational message and empty output read as not running.
    EXPECT_FALSE(tasklist_reports_running("INFO: No tasks are running which match the specified criteria.\r\n", 4242));
    EXPECT_TRUE(tasklist_reports_running("\"x.exe\",\"14242\",\"Console\",\"1\",\"1 K\"",
                                         4242));  // digits inside a longer number
    EXPECT_TRUE(tasklist_reports_running("\xff\xfe\"a.exe\",\"77\"", 77));
    EXPECT_FALSE(tasklist_reports_running("", 1));
}

namespace {

// A scripted system: the process check, the installer's exit codes and the probe's raw
// output come from queues; everything the helper does is recorded.
struct FakeSystem final : HelperPlatform {
    int running_checks = 0;  // the process shows as running for this many checks
    // These are the exit codes or launch errors for successive runs. As with probe_outputs, the
    // last entry is never removed, so one entry answers every run.
    std::deque<Result<std::uint32_t>> exit_codes;
    std::deque<std::string> probe_outputs;  // raw PowerShell output; the last one repeats
    std::set<std::string> files{"C:\\Program Files\\Vantrel\\Vantrel.exe"};
    Status start_result;

    // Counts is_running calls: with running_checks at 3, the fourth call is the first to see the
    // process gone.
    int checks = 0;
    std::vector<process::Command> runs;
    std::vector<std::pair<std::filesystem::path, std::string>> logs;
    std::vector<std::string> started;
    std::vector<milliseconds> sleeps;

    bool is_running(std::uint32_t) override { return checks++ < running_checks; }
    Result<std::uint32_t> run_installer(const process::Command& c) override {
        runs.push_back(c);
        auto r = exit_codes.front();
        if (exit_codes.size() > 1) exit_codes.pop_front();
        return r;
    }
    std::optional<std::string> probe_version(const std::filesystem::path&) override {
        std::string out = probe_outputs.front();
        if (probe_outputs.size() > 1) probe_outputs.pop_front();
        // The scripted text goes through the real version_from_probe, so the procedure sees what
        // that parser makes of it.
        return version_from_probe(out);
    }
    bool is_file(const std::filesystem::path& p) override { return files.count(p.string()) != 0; }
    Status start_app(const std::filesystem::path& p) override {
        started.push_back(p.string());
        return start_result;
    }
    Status write_log(const std::filesystem::path& f, const std::string& line) override {
        logs.emplace_back(f, line);
        return error("The disk is full.");  // a log that cannot be written changes nothing
    }
    void sleep(milliseconds ms) override { sleeps.push_back(ms); }

    // Sums only the pauses of the given length. This lets a test count one kind of wait, such as
    // the 750 ms gaps between runs, apart from the others.
    milliseconds slept(milliseconds of) const {
        milliseconds total{0};
        for (auto s : sleeps)
            if (s == of) total += s;
        return total;
    }
};

const std::string kApp = "C:\\Program Files\\Vantrel\\Vantrel.exe";
// Carries the extended-length prefix so the tests can check that the log file path keeps it while
// the logged installer field shows kShownInstaller.
const std::string kInstaller =
    "\\\\?\\C:\\Users\\u\\AppData\\Local\\CorvellaBrowser\\updates\\Vantrel_0.1.76_x64-setup.exe";
const std::string kShownInstaller =
    "C:\\Users\\u\\AppData\\Local\\CorvellaBrowser\\updates\\Vantrel_0.1.76_x64-setup.exe";

// Builds the log line expected for kInstaller with expected version 0.1.76, varying only the
// fields that change between runs.
std::string line(int attempt, const std::string& status, const std::string& installed, bool verified) {
    return "installer=" + kShownInstaller + " attempt=" + std::to_string(attempt) + " status=" + status +
           " expected=Some(\"0.1.76\") installed=" + installed + " verified=" + (verified ? "true" : "false") +
           " relaunch=" + kApp + "\n";
}

}  // namespace

TEST(HelperProcedure, WaitsInstallsVerifiesLogsAndRelaunches) {
    FakeSystem sys;
    // Three checks report the process running, which gives three 500 ms pauses; the fourth check
    // lets the install begin.
    sys.running_checks = 3;
    sys.exit_codes = {0u};
    // After the clean run, two probes show the old version and the third matches, which gives the
    // two 250 ms pauses before verification.
    sys.probe_outputs = {"0.1.75\r\n", "0.1.75\r\n", "0.1.76\r\n"};
    ASSERT_TRUE(run_update_helper(sys, kInstaller, 4242, kApp));
    EXPECT_EQ(sys.checks, 4);
    ASSERT_EQ(sys.runs.size(), 1u);
    EXPECT_EQ(sys.runs[0].program, kInstaller);
    EXPECT_EQ(sys.runs[0].args, (std::vector<std::string>{"/S", "/NCRC"}));
    EXPECT_EQ(sys.sleeps, (std::vector<milliseconds>{milliseconds(500), milliseconds(500), milliseconds(500),
                                                     milliseconds(250), milliseconds(250)}));
    ASSERT_EQ(sys.logs.size(), 1u);
    EXPECT_EQ(sys.logs[0].first,
              std::filesystem::path("\\\\?\\C:\\Users\\u\\AppData\\Local\\CorvellaBrowser\\updates\\last-update.log"));
    EXPECT_EQ(sys.logs[0].second, line(1, "exit code: 0", "Some(\"0.1.76\")", true));
    EXPECT_EQ(sys.started, std::vector<std::string>{kApp});
}

TEST(HelperProcedure, ThreeFailedRunsRelaunchAndReport) {
    FakeSystem sys;
    // One failing code answers all three runs, with a 750 ms pause between runs, two in all. The
    // installed version is still read for each log line, but without 250 ms polling. The
    // application is relaunched anyway, and the last status and found version go into the error.
    sys.exit_codes = {1603u};
    sys.probe_outputs = {"0.1.75"};
    auto r = run_update_helper(sys, kInstaller, 4242, kApp);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "Update verification failed. Installer status: exit code: 1603; expected Some(\"0.1.76\"), found "
              "Some(\"0.1.75\").");
    EXPECT_EQ(sys.runs.size(), 3u);
    ASSERT_EQ(sys.logs.size(), 3u);
    EXPECT_EQ(sys.logs.back().second, line(3, "exit code: 1603", "Some(\"0.1.75\")", false));
    EXPECT_EQ(sys.started, std::vector<std::string>{kApp});
    EXPECT_EQ(sys.slept(milliseconds(750)), milliseconds(1500));  // between the runs
    EXPECT_EQ(sys.slept(milliseconds(250)), milliseconds(0));     // no probes after a failed run
}

TEST(HelperProcedure, AFourPartProductVersionNeverVerifies) {
    FakeSystem sys;
    sys.exit_codes = {0u};
    // The four-part output parses to nothing, so each of the three clean runs waits through all
    // twenty 250 ms pauses: 3 × 20 × 250 ms.
    sys.probe_outputs = {"0.1.76.0\r\n"};
    auto r = run_update_helper(sys, kInstaller, 1, kApp);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "Update verification failed. Installer status: exit code: 0; expected Some(\"0.1.76\"), found None.");
    EXPECT_EQ(sys.runs.size(), 3u);
    EXPECT_EQ(sys.slept(milliseconds(250)), milliseconds(3 * 20 * 250));
    EXPECT_EQ(sys.logs.back().second, line(3, "exit code: 0", "None", false));
    EXPECT_EQ(sys.started, std::vector<std::string>{kApp});
}

TEST(HelperProcedure, SecondRunVerifies) {
    FakeSystem sys;
    // The first run fails with a top-bit code, which is logged in hex. The queue then moves on, so
    // the second run gets 0 and verifies.
    sys.exit_codes = {0xC0000005u, 0u};
    std::deque<std::string> probes(1 + 1, "0.1.75");  // before, then after the second run
    probes.push_back("0.1.76");
    sys.probe_outputs = probes;
    ASSERT_TRUE(run_update_helper(sys, kInstaller, 1, kApp));
    ASSERT_EQ(sys.logs.size(), 2u);
    EXPECT_EQ(sys.logs[0].second, line(1, "exit code: 0xc0000005", "Some(\"0.1.75\")", false));
    EXPECT_EQ(sys.logs[1].second, line(2, "exit code: 0", "Some(\"0.1.76\")", true));
}

TEST(HelperProcedure, UnknownExpectedVersionVerifiesAfterOnePause) {
    FakeSystem sys;
    sys.exit_codes = {0u};
    // "setup.msi" holds no version, so expected is None and the run verifies after a single 250 ms
    // pause, whatever version is installed.
    sys.probe_outputs = {"0.1.75"};
    const std::string installer = "C:\\u\\updates\\setup.msi";
    ASSERT_TRUE(run_update_helper(sys, installer, 1, kApp));
    EXPECT_EQ(sys.runs.at(0).program, "msiexec");
    EXPECT_EQ(sys.runs.at(0).args, (std::vector<std::string>{"/i", installer, "/qn", "/norestart"}));
    EXPECT_EQ(sys.sleeps, std::vector<milliseconds>{milliseconds(250)});
    EXPECT_EQ(sys.logs.at(0).second, "installer=" + installer +
                                         " attempt=1 status=exit code: 0 expected=None installed=Some(\"0.1.75\") "
                                         "verified=true relaunch=" +
                                         kApp + "\n");
}

TEST(HelperProcedure, TheApplicationMustCloseInTime) {
    {
        FakeSystem sys;
        // The process never closes, so the wait gives up after 120 pauses of 500 ms, before any
        // run, log or relaunch.
        sys.running_checks = 1000;
        sys.exit_codes = {0u};
        sys.probe_outputs = {"0.1.76"};
        auto r = run_update_helper(sys, kInstaller, 1, kApp);
        EXPECT_EQ(r.error(), "Corvella did not close before the update timeout.");
        EXPECT_EQ(sys.slept(milliseconds(500)), milliseconds(120 * 500));
        EXPECT_TRUE(sys.runs.empty());
        EXPECT_TRUE(sys.logs.empty());
        EXPECT_TRUE(sys.started.empty());
    }
    {
        FakeSystem sys;  // closes just in time
        // Checks 0 to 119 report running, and the check after the 120th pause sees the process
        // gone. That final check still counts, so the install proceeds.
        sys.running_checks = 120;
        sys.exit_codes = {0u};
        sys.probe_outputs = {"0.1.76"};
        EXPECT_TRUE(run_update_helper(sys, kInstaller, 1, kApp));
        EXPECT_EQ(sys.runs.size(), 1u);
    }
}

TEST(HelperProcedure, FailuresThatEndAtOnce) {
    {
        FakeSystem sys;
        // An installer that cannot be started ends the procedure with the platform's error
        // unchanged, before any log line or relaunch.
        sys.exit_codes = {Error{"The system cannot find the file specified."}};
        sys.probe_outputs = {"0.1.75"};
        auto r = run_update_helper(sys, kInstaller, 1, kApp);
        EXPECT_EQ(r.error(), "The system cannot find the file specified.");
        EXPECT_TRUE(sys.logs.empty());
        EXPECT_TRUE(sys.started.empty());
    }
    {
        FakeSystem sys;
        // With the relaunch target gone, a verified run still writes its log line but fails with
        // the not-found error instead of starting anything.
        sys.files.clear();
        sys.exit_codes = {0u};
        sys.probe_outputs = {"0.1.76"};
        auto r = run_update_helper(sys, kInstaller, 1, kApp);
        EXPECT_EQ(r.error(), "Updated Corvella executable was not found.");
        EXPECT_EQ(sys.logs.size(), 1u);
        EXPECT_TRUE(sys.started.empty());
    }
    {
        FakeSystem sys;  // three failures and no application to relaunch
        sys.files.clear();
        sys.exit_codes = {1603u};
        // Empty probe output gives None as the found version. The verification error is returned,
        // and nothing is relaunched because the application is missing.
        sys.probe_outputs = {""};
        auto r = run_update_helper(sys, kInstaller, 1, kApp);
        EXPECT_EQ(
            r.error(),
            "Update verification failed. Installer status: exit code: 1603; expected Some(\"0.1.76\"), found None.");
        EXPECT_TRUE(sys.started.empty());
    }
    {
        FakeSystem sys;
        sys.exit_codes = {0u};
        sys.probe_outputs = {"0.1.76"};
        sys.start_result = Error{"Access is denied."};
        EXPECT_EQ(run_update_helper(sys, kInstaller, 1, kApp).error(), "Access is denied.");
    }
}
