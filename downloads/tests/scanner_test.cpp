/*
 * Tests how scan results become reports and how scanners are chosen. assemble_report turns a
 * ScanOutcome and a FileInspection of the file's head into a status string and display text, using
 * scanner_output to join the streams. scan_file checks for a regular file before the scanner is
 * called. ClamAvScanner picks clamdscan or clamscan from its settings and reports what is
 * installed, and the defender helpers locate the command-line scanner and build its arguments.
 * Stub shell scripts stand in for the programs, and the tests that need the real clamscan or clamd
 * skip when those are not installed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "clamav_fixture.h"
#include "downloads/scanner.h"
#include "platform/process/process.h"
#include "platform/text/text.h"
#include "temp_folder.h"

using namespace vantrel;
using namespace vantrel::downloads;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

const fs::path kSignatures = fs::path(VANTREL_TESTDATA_DIR) / "signatures";

// PNG header bytes under a "png" extension: a matching type.
FileInspection png_inspection() { return inspect_head("\x89PNG\r\n\x1A\n"s, "png"); }
// Executable header bytes under a "pdf" extension. The expected override text calls this a
// mismatch with windows_executable content.
FileInspection exe_as_pdf() { return inspect_head("MZ\x90\x00"s, "pdf"); }

// A finished outcome with the given exit code and streams; the scanner name is fixed.
ScanOutcome finished(int code, std::string out, std::string err = "") {
    ScanOutcome o;
    o.kind = ScanOutcome::Kind::finished;
    o.scanner = "ClamAV";
    o.exit_code = code;
    o.out = std::move(out);
    o.err = std::move(err);
    return o;
}

}  // namespace

// A default ScanOutcome means no scanner: scanner_unavailable, named "none". not_run gives
// scanner_error with err as the output. Exit code 0 is "clean" and any other code is
// blocked_or_error, with stdout and stderr joined by a newline. A mismatched inspection overrides
// only the "clean" status: the override text follows after a blank line, or stands alone when
// stdout is only whitespace. A FOUND result keeps its status and output.
TEST(ScanReport, StatusesFromOutcomeAndInspection) {
    ScanOutcome not_run;
    not_run.kind = ScanOutcome::Kind::not_run;
    not_run.scanner = "ClamAV";
    not_run.err = "Permission denied";
    const std::string override_text =
        "Corvella signature analysis blocked release: Extension .pdf does not match detected windows_executable "
        "content. Detected windows_executable content is blocked before release.";
    struct Case {
        const char* what;
        ScanOutcome outcome;
        FileInspection inspection;
        std::string status;
        std::string scanner;
        std::optional<int> exit_code;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"no scanner", ScanOutcome{}, png_inspection(), "scanner_unavailable", "none", std::nullopt,
         "No supported local scanner was found. Saving remains blocked."},
        {"not started", not_run, png_inspection(), "scanner_error", "ClamAV", std::nullopt, "Permission denied"},
        {"clean", finished(0, "/q/a.png: OK\n"), png_inspection(), "clean", "ClamAV", 0, "/q/a.png: OK\n"},
        {"found", finished(1, "/q/a.png: Eicar FOUND\n"), png_inspection(), "blocked_or_error", "ClamAV", 1,
         "/q/a.png: Eicar FOUND\n"},
        {"error", finished(2, "", "LibClamAV Error: no database\n"), png_inspection(), "blocked_or_error", "ClamAV", 2,
         "LibClamAV Error: no database\n"},
        {"both streams", finished(2, "out", "err"), png_inspection(), "blocked_or_error", "ClamAV", 2, "out\nerr"},
        {"clean but distrusted", finished(0, "/q/x.pdf: OK\n"), exe_as_pdf(), "suspicious_file_type", "ClamAV", 0,
         "/q/x.pdf: OK\n\n" + override_text},
        {"clean, silent, distrusted", finished(0, " \n"), exe_as_pdf(), "suspicious_file_type", "ClamAV", 0,
         override_text},
        {"found and distrusted", finished(1, "x FOUND"), exe_as_pdf(), "blocked_or_error", "ClamAV", 1, "x FOUND"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The report always carries the inspection it was given.
        const ScanReport r = assemble_report("/q/a", c.outcome, c.inspection);
        EXPECT_EQ(r.path, "/q/a");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.scanner, c.scanner);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.output, c.output);
        ASSERT_TRUE(r.inspection);
    }
}

// The input is 4100 characters of two bytes each. The cut keeps 4000 characters, which is 8000
// bytes, so no character is split.
TEST(ScanReport, OutputIsCutAtFourThousandCharactersBeforeTheOverride) {
    // Two-byte characters: the cut counts characters, not bytes.
    std::string out;
    for (int i = 0; i < 4100; ++i) out += "\xC3\xA9";
    const std::string cut = scanner_output(out, "");
    EXPECT_EQ(text::scalar_count(cut), 4000u);
    EXPECT_EQ(cut.size(), 8000u);
    // Invalid bytes are replaced before the cut.
    EXPECT_EQ(scanner_output("a\xFF", "b"), "a\xEF\xBF\xBD\nb");
    // An empty stdout adds no leading newline.
    EXPECT_EQ(scanner_output("", "only err"), "only err");

    // The override text is added after the cut, so the output can exceed 4000 characters and still
    // ends with the override.
    const ScanReport r = assemble_report("/q/x.pdf", finished(0, out), exe_as_pdf());
    EXPECT_EQ(r.status, "suspicious_file_type");
    EXPECT_GT(text::scalar_count(r.output), 4000u);
    EXPECT_TRUE(r.output.starts_with(cut + "\nCorvella signature analysis blocked release: "));
}

// to_json must keep this key order, so the Json type preserves insertion order.
TEST(ScanReport, JsonShape) {
    const Json j = to_json(assemble_report("/q/a.png", finished(0, "ok"), png_inspection()));
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"path", "status", "scanner", "exit_code", "output", "inspection"}));
    ScanReport missing;
    missing.status = "missing_file";
    // A report with no exit code or inspection gives JSON nulls, not missing keys.
    EXPECT_TRUE(to_json(missing).at("exit_code").is_null());
    EXPECT_TRUE(to_json(missing).at("inspection").is_null());
}

namespace {

// Counts nothing and runs nothing: says what a scanner would have said.
struct ScriptedScanner : Scanner {
    ScanOutcome outcome = finished(0, "OK");
    std::vector<fs::path> scanned;
    ScanOutcome scan(const fs::path& f) override {
        scanned.push_back(f);
        return outcome;
    }
};

}  // namespace

// An absent file, a folder, and a real path with a NUL and more after it all give missing_file
// with the fixed message and no inspection. The scanner is never called.
TEST(ScanFile, MissingPathsAndFoldersNeverReachTheScanner) {
    TempFolder tmp;
    ScriptedScanner scanner;
    // A real file's path with more after a NUL names no file either.
    const fs::path real = tmp.write("real.png", "\x89PNG\r\n\x1A\n");
    for (const fs::path& p :
         {tmp.path() / "absent.png", tmp.path(), fs::path(real.string() + std::string("\0.x", 3))}) {
        const ScanReport r = scan_file(p, scanner);
        EXPECT_EQ(r.status, "missing_file");
        EXPECT_EQ(r.scanner, "none");
        EXPECT_FALSE(r.exit_code);
        EXPECT_EQ(r.output, "File does not exist or is not a regular file.");
        EXPECT_FALSE(r.inspection);
    }
    EXPECT_TRUE(scanner.scanned.empty());
}

// Neither program exists, but the file is still inspected, so the report keeps png_image.
TEST(ScanFile, NoScannerStillCarriesTheInspection) {
    TempFolder tmp;
    ClamAvSettings settings;
    settings.clamdscan = tmp.path() / "no-clamdscan";
    settings.clamscan = tmp.path() / "no-clamscan";
    ClamAvScanner scanner(settings, process::posix_processes());
    const ScanReport r = scan_file(kSignatures / "png.png", scanner);
    EXPECT_EQ(r.status, "scanner_unavailable");
    EXPECT_EQ(r.scanner, "none");
    EXPECT_FALSE(r.exit_code);
    ASSERT_TRUE(r.inspection);
    EXPECT_EQ(r.inspection->detected_type, "png_image");
}

TEST(ScanFile, AScannerThatCannotStartIsAnError) {
    TempFolder tmp;
    // A script whose interpreter does not exist cannot be started.
    const fs::path broken = tmp.write("clamscan", "#!/nonexistent/interpreter\n");
    fs::permissions(broken, fs::perms::owner_all);
    ClamAvSettings settings;
    settings.clamdscan = tmp.path() / "no-clamdscan";
    settings.clamscan = broken;
    ClamAvScanner scanner(settings, process::posix_processes());
    const ScanReport r = scan_file(kSignatures / "png.png", scanner);
    // A start failure has no exit code, and its output is the system's error text.
    EXPECT_EQ(r.status, "scanner_error");
    EXPECT_EQ(r.scanner, "ClamAV");
    EXPECT_FALSE(r.exit_code);
    EXPECT_EQ(r.output, "No such file or directory");
}

// Which program runs: clamdscan only when clamd answers its ping, else clamscan; the path
// always comes after "--", so a name starting with "-" is never read as an option.
TEST(ClamAv, ProgramChoice) {
    // Each stub appends "name arguments" to $LOG, so the log shows which programs ran and in what
    // order.
    TempFolder tmp;
    const fs::path log = tmp.path() / "argv.log";
    // Stubs that log their arguments; the clamdscan stub answers pings as told.
    auto stub = [&](const char* name, const char* body) {
        const fs::path p = tmp.write(name, std::string("#!/bin/sh\n") + body);
        fs::permissions(p, fs::perms::owner_all);
        return p;
    };
    const fs::path clamdscan_up = stub("clamdscan-up", "echo \"clamdscan $*\" >> \"$LOG\"; exit 0\n");
    const fs::path clamdscan_down =
        stub("clamdscan-down", "echo \"clamdscan $*\" >> \"$LOG\"; case \"$*\" in *--ping*) exit 2;; esac; exit 0\n");
    const fs::path clamscan = stub("clamscan", "echo \"clamscan $*\" >> \"$LOG\"; exit 0\n");
    ::setenv("LOG", log.c_str(), 1);

    struct Case {
        fs::path clamdscan;
        fs::path clamscan;
        std::string expected_log;
    };
    // A name that looks like options. The expected logs show it after "--".
    const std::string target = "-rf.png";
    // The cases are: daemon up, so clamdscan scans with --fdpass after a ping; daemon down, so
    // clamscan runs after the ping; no clamdscan, so clamscan runs with no ping; nothing
    // installed, so nothing runs.
    const std::vector<Case> cases = {
        {clamdscan_up, clamscan,
         "clamdscan --config-file=/c.conf --ping 1\nclamdscan --config-file=/c.conf --fdpass --no-summary -- -rf.png\n"},
        {clamdscan_down, clamscan,
         "clamdscan --config-file=/c.conf --ping 1\nclamscan --no-summary --database=/db.hdb -- -rf.png\n"},
        {tmp.path() / "absent", clamscan, "clamscan --no-summary --database=/db.hdb -- -rf.png\n"},
        {tmp.path() / "absent", tmp.path() / "absent", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected_log);
        fs::remove(log);
        // The fields are in this order: clamdscan, clamscan, the config given to --config-file,
        // and the database given to --database.
        ClamAvSettings settings{c.clamdscan, c.clamscan, "/c.conf", "/db.hdb"};
        ClamAvScanner scanner(settings, process::posix_processes());
        const ScanOutcome o = scanner.scan(target);
        std::ifstream in(log);
        std::string logged((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(logged, c.expected_log);
        // Only when no program ran is the outcome unavailable.
        EXPECT_EQ(o.kind, c.expected_log.empty() ? ScanOutcome::Kind::unavailable : ScanOutcome::Kind::finished);
    }
    ::unsetenv("LOG");
}

// The real clamscan with a database made here: one fixture is "infected", the rest are not.
class RealClamscan : public ::testing::Test {
protected:
    // Skipping in SetUp skips the test body too. The database matches only the infected fixture's
    // bytes, so the copied PNG passes clamscan.
    void SetUp() override {
        if (!have_program(kClamscan)) GTEST_SKIP() << "clamscan is not installed";
        infected_ = tmp_.write("files/1700000000000-payload.png", "\x89PNG\r\n\x1A\nvantrel test payload\n"s);
        clean_ = tmp_.path() / "files" / "1700000000000-clean.png";
        fs::copy_file(kSignatures / "png.png", clean_);
        database_ = write_signature_database(tmp_.path(), infected_);
    }
    // Builds a clamscan-only scanner with a chosen database, so a test can pass an empty one.
    ClamAvScanner scanner(fs::path database) {
        ClamAvSettings s;
        s.clamdscan = tmp_.path() / "no-clamdscan";  // clamscan only
        s.database = std::move(database);
        return ClamAvScanner(s, process::posix_processes());
    }
    TempFolder tmp_;
    fs::path infected_, clean_, database_;
};

TEST_F(RealClamscan, CleanFileIsClean) {
    auto s = scanner(database_);
    const ScanReport r = scan_file(clean_, s);
    EXPECT_EQ(r.status, "clean") << r.output;
    EXPECT_EQ(r.scanner, "ClamAV");
    EXPECT_EQ(r.exit_code, 0);
    // The output is clamscan's own line, unchanged.
    EXPECT_EQ(r.output, clean_.string() + ": OK\n");
}

TEST_F(RealClamscan, SignatureMatchIsBlockedWithTheScannersWords) {
    auto s = scanner(database_);
    const ScanReport r = scan_file(infected_, s);
    EXPECT_EQ(r.status, "blocked_or_error");
    EXPECT_EQ(r.exit_code, 1);
    // The output is the scanner's FOUND line with the signature name.
    EXPECT_EQ(r.output, infected_.string() + ": Vantrel.Test.Signature.UNOFFICIAL FOUND\n");
}

// clamscan exits 0, but the inspection blocks windows_executable content. The .exe name matches
// the content, so only the blocked-type sentence is added, with no mismatch sentence.
TEST_F(RealClamscan, CleanWindowsExecutableIsStillSuspicious) {
    auto s = scanner(database_);
    const fs::path exe = tmp_.path() / "files" / "1700000000000-setup.exe";
    fs::copy_file(kSignatures / "pe32.exe", exe);
    const ScanReport r = scan_file(exe, s);
    EXPECT_EQ(r.status, "suspicious_file_type");
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, exe.string() +
                            ": OK\n\nCorvella signature analysis blocked release: Detected windows_executable content "
                            "is blocked before release.");
}

TEST_F(RealClamscan, MissingDatabaseIsAnError) {
    auto s = scanner(tmp_.path() / "empty-db");
    // An empty database folder, which clamscan rejects with exit code 2.
    fs::create_directories(tmp_.path() / "empty-db");
    const ScanReport r = scan_file(clean_, s);
    EXPECT_EQ(r.status, "blocked_or_error");
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.output.find("No supported database files found"), std::string::npos) << r.output;
}

// clamdscan through a clamd of the test's own, with the same generated database.
TEST(RealClamd, ScansThroughThePrivateDaemon) {
    // Needs both the daemon and its client.
    if (!have_program(kClamd) || !have_program(kClamdscan)) GTEST_SKIP() << "clamd or clamdscan is not installed";
    TempFolder tmp;
    const fs::path infected = tmp.write("1700000000000-payload.bin", "vantrel daemon payload\n");
    const fs::path clean = tmp.write("1700000000000-clean.bin", "nothing to see\n");
    const fs::path db = write_signature_database(tmp.path(), infected);
    // A daemon of the test's own, using the folder of the generated database.
    PrivateClamd clamd(tmp.path(), db.parent_path());
    ASSERT_TRUE(clamd.ready()) << "clamd did not open its socket";

    ClamAvSettings settings;
    settings.clamd_config = clamd.config();
    // clamscan is absent, so a scan must go through the daemon.
    settings.clamscan = tmp.path() / "no-clamscan";  // the daemon or nothing
    ClamAvScanner scanner(settings, process::posix_processes());
    // command_for shows the choice without running a scan.
    ASSERT_EQ(scanner.command_for(clean)->program, kClamdscan);

    const ScanReport bad = scan_file(infected, scanner);
    EXPECT_EQ(bad.status, "blocked_or_error");
    EXPECT_EQ(bad.exit_code, 1);
    EXPECT_EQ(bad.output, infected.string() + ": Vantrel.Test.Signature.UNOFFICIAL FOUND\n");
    const ScanReport good = scan_file(clean, scanner);
    EXPECT_EQ(good.status, "clean") << good.output;
    EXPECT_EQ(good.exit_code, 0);
}

TEST(Defender, PicksTheGreatestVersionFolderAsText) {
    const std::string platform = std::string(defender::kPlatformFolder);
    struct Case {
        std::optional<std::vector<std::string>> entries;
        std::vector<std::string> existing;
        std::optional<std::string> expected;
    };
    auto in = [&](const std::string& v) { return platform + "\\" + v + "\\MpCmdRun.exe"; };
    const std::string fallback(defender::kFallback);
    const std::vector<Case> cases = {
        {std::vector<std::string>{"4.18.2301.6-0", "4.18.2302.7-0"},
         {in("4.18.2301.6-0"), in("4.18.2302.7-0")},
         in("4.18.2302.7-0")},
        // Text order: "4.18.9..." is greater than "4.18.10...".
        {std::vector<std::string>{"4.18.10.0-0", "4.18.9.0-0"},
         {in("4.18.10.0-0"), in("4.18.9.0-0")},
         in("4.18.9.0-0")},
        // A greater folder without the scanner does not count.
        {std::vector<std::string>{"4.18.1-0", "9.0.0-0"}, {in("4.18.1-0"), fallback}, in("4.18.1-0")},
        {std::vector<std::string>{"4.18.1-0"}, {fallback}, fallback},
        {std::nullopt, {fallback}, fallback},
        {std::nullopt, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The first callback lists a folder, or gives nullopt when it cannot; here only the
        // platform folder lists. The second says whether a file exists.
        defender::FileView view{[&](std::string_view folder) -> std::optional<std::vector<std::string>> {
                                    return folder == platform ? c.entries : std::nullopt;
                                },
                                [&](std::string_view file) {
                                    return std::find(c.existing.begin(), c.existing.end(), file) != c.existing.end();
                                }};
        EXPECT_EQ(defender::locate(view), c.expected);
    }
}

// A path with a space stays one argument, unquoted, between -File and -DisableRemediation.
TEST(Defender, ArgumentsAreSeparate) {
    EXPECT_EQ(defender::arguments(R"(C:\Users\a b\file.exe)"),
              (std::vector<std::string>{"-Scan", "-ScanType", "3", "-File", R"(C:\Users\a b\file.exe)",
                                        "-DisableRemediation"}));
}

// found is true when either program exists. signatures is true when the database folder holds a
// signature file such as main.cvd, but not freshclam.dat alone, or when the database path is
// itself a file. daemon is true only when the clamdscan stub exits 0. signature_folder echoes the
// configured path.
TEST(ClamAv, StatusSaysWhatIsInstalledWhatIsMissingAndWhetherTheDaemonAnswers) {
    TempFolder tmp;
    auto stub = [&](const char* name, const char* body) {
        const fs::path p = tmp.write(name, std::string("#!/bin/sh\n") + body);
        fs::permissions(p, fs::perms::owner_all);
        return p;
    };
    const fs::path clamdscan_up = stub("clamdscan-up", "exit 0\n");
    const fs::path clamdscan_down = stub("clamdscan-down", "exit 2\n");
    const fs::path clamscan = stub("clamscan", "exit 0\n");
    const fs::path empty = tmp.path() / "empty-db";
    const fs::path full = tmp.path() / "db";
    fs::create_directories(empty);
    tmp.write("empty-db/freshclam.dat", "not a database");
    tmp.write("db/main.cvd", "signatures");
    const fs::path absent = tmp.path() / "absent";

    struct Case {
        fs::path clamdscan, clamscan, database;
        bool found, signatures, daemon;
    };
    const std::vector<Case> cases = {
        {absent, absent, full, false, false, false},            // nothing installed
        {clamdscan_down, clamscan, empty, true, false, false},  // installed, no signatures, no daemon
        {clamdscan_down, clamscan, full, true, true, false},
        {clamdscan_up, absent, full, true, true, true},
        {absent, clamscan, tmp.path() / "db" / "main.cvd", true, true, false},  // a database file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clamdscan.string() + " " + c.clamscan.string() + " " + c.database.string());
        ClamAvSettings settings;
        settings.clamdscan = c.clamdscan;
        settings.clamscan = c.clamscan;
        settings.system_database = c.database;
        ClamAvScanner scanner(settings, process::posix_processes());
        const ScannerStatus s = scanner.status();
        EXPECT_EQ(s.found, c.found);
        EXPECT_EQ(s.signatures, c.signatures);
        EXPECT_EQ(s.daemon, c.daemon);
        EXPECT_EQ(s.scanner, c.found ? "ClamAV" : "none");
        EXPECT_EQ(s.signature_folder, c.database.string());
    }
    // The JSON keys follow the field order.
    EXPECT_EQ(
        to_json(ScannerStatus{"ClamAV", true, false, true, "/var/lib/clamav"}).dump(),
        R"({"scanner":"ClamAV","found":true,"signatures":false,"daemon":true,"signature_folder":"/var/lib/clamav"})");
}
