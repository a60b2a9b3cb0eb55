/*
 * Tests release_quarantined_file and its helpers lies_inside and released_name. Together they copy
 * a file out of a quarantine folder into a chosen destination, and only when the scan report's
 * status is "clean". The Release fixture builds a quarantine and a destination under a TempFolder
 * and seeds one PNG copied from the signatures test data. It releases through a stub scanner that
 * reports every file as finished, so each result depends on path containment, the inspection of
 * the file's head and the destination checks. Other tests swap the file during a scan, use a FIFO,
 * or run the real clamscan with a generated signature database.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "clamav_fixture.h"
#include "downloads/release.h"
#include "platform/crypto/sha256.h"
#include "platform/process/process.h"
#include "temp_folder.h"

using namespace vantrel;
using namespace vantrel::downloads;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Sample files whose heads carry real type signatures, such as png.png and pe32.exe, shared by
// several tests.
const fs::path kSignatures = fs::path(VANTREL_TESTDATA_DIR) / "signatures";

// Says "clean" (exit 0) for every file, so release depends on containment and inspection.
struct AlwaysClean : Scanner {
    // Returns a finished outcome with an OK line for whatever path it gets. The report's status
    // then turns on the inspection, as the pe32.exe case in RefusalsInOrder shows.
    ScanOutcome scan(const fs::path& f) override {
        ScanOutcome o;
        o.kind = ScanOutcome::Kind::finished;
        o.scanner = "ClamAV";
        o.out = f.string() + ": OK\n";
        return o;
    }
};

// Reads the whole file as bytes. A file that cannot be opened yields an empty string, not an
// error.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Each test starts with fresh quarantine_ and destination_ folders. png_ has a numeric prefix and
// a hyphen, the form released_name strips.
class Release : public ::testing::Test {
protected:
    Release() {
        quarantine_ = tmp_.path() / "quarantine";
        destination_ = tmp_.path() / "chosen";
        fs::create_directories(quarantine_);
        fs::create_directories(destination_);
        png_ = quarantine_ / "1700000000000-holiday-photo.png";
        fs::copy_file(kSignatures / "png.png", png_);
    }
    // Passes both paths as strings, with the fixture's quarantine folder and stub scanner.
    Result<ReleaseResult> release(const fs::path& path, const fs::path& destination) {
        return release_quarantined_file(path.string(), destination.string(), quarantine_, scanner_);
    }
    TempFolder tmp_;
    fs::path quarantine_, destination_, png_;
    AlwaysClean scanner_;
};

}  // namespace

// Containment works on whole components. A trailing slash on the folder is ignored, and "/q/ab" is
// not inside "/q/a" even though the text matches. The folder itself, with or without a slash, is
// not inside itself.
TEST(ReleaseRules, ContainmentComparesWholeComponents) {
    struct Case {
        const char* path;
        const char* folder;
        bool inside;
    };
    const Case cases[] = {
        {"/q/a/file", "/q/a", true},   {"/q/a/sub/file", "/q/a", true}, {"/q/a/file", "/q/a/", true},
        {"/q/ab/file", "/q/a", false},  // a sibling with a common prefix
        {"/q/a", "/q/a", false},        // the folder itself
        {"/q/a/", "/q/a", false},      {"/q", "/q/a", false},           {"/other/file", "/q/a", false},
    };
    // The streamed operands name the failing case.
    for (const Case& c : cases) EXPECT_EQ(lies_inside(c.path, c.folder), c.inside) << c.path << " in " << c.folder;
}

// Only a leading "digits-hyphen" prefix is dropped; "my-holiday-photo.png" keeps its inner
// hyphens. "-x y.zip" shows that a bare leading hyphen also goes and that a space becomes an
// underscore. Leading and trailing dots are removed, and a name that ends up empty becomes
// download.bin.
TEST(ReleaseRules, ReleasedNameDropsTheTimePrefixOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"1700000000000-report.pdf", "report.pdf"},
        {"1700000000000-my-holiday-photo.png", "my-holiday-photo.png"},
        {"plain.txt", "plain.txt"},
        {"1700000000000-", "download.bin"},
        {"", "download.bin"},
        {"-x y.zip", "x_y.zip"},
        {"1700000000000-..hidden..", "hidden"},
    };
    for (const auto& [source, released] : cases) EXPECT_EQ(released_name(source), released) << source;
}

// The release result gives the hash and size of the bytes written, which must equal the source
// sample.
TEST_F(Release, CleanPngIsCopiedUnderItsNameWithoutThePrefix) {
    auto r = release(png_, destination_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->source_path, png_);
    EXPECT_EQ(r->released_path, destination_ / "holiday-photo.png");
    EXPECT_EQ(read_file(r->released_path), read_file(kSignatures / "png.png"));
    EXPECT_EQ(r->sha256, crypto::sha256_file_hex(kSignatures / "png.png").value());
    EXPECT_EQ(r->bytes, fs::file_size(kSignatures / "png.png"));
    EXPECT_EQ(r->scan.status, "clean");
    EXPECT_TRUE(r->released);
    // Release is a copy, not a move.
    EXPECT_TRUE(fs::exists(png_));  // the quarantined file stays
    // A plain copy: not executable by anyone.
    const auto perms = fs::status(r->released_path).permissions();
    // All three execute bits must be clear on the copy.
    EXPECT_EQ(perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec), fs::perms::none);
}

// Surrounding spaces and a trailing newline are trimmed from both arguments, and ".." is resolved.
// So source_path equals png_ itself, not the spelled-out path.
TEST_F(Release, PathsAreTrimmedAndResolved) {
    auto r = release_quarantined_file("  " + (quarantine_ / ".." / "quarantine" / png_.filename()).string() + "\n",
                                      " " + destination_.string() + " ", quarantine_, scanner_);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->source_path, png_);
}

// Each case expects an exact error text, which shows the order of checks. Containment comes first,
// then existence, then the scan status, then the destination. The last assertion shows that no
// refusal wrote anything.
TEST_F(Release, RefusalsInOrder) {
    // Outside the quarantine: a sibling folder sharing the prefix, a link leading out, a
    // relative escape. Refused before any scan.
    const fs::path sibling = tmp_.path() / "quarantine-other";
    fs::create_directories(sibling);
    fs::copy_file(kSignatures / "png.png", sibling / "1700000000000-a.png");
    // A file link leading out of the quarantine. Resolving it puts the real file in the sibling
    // folder.
    fs::create_symlink(sibling / "1700000000000-a.png", quarantine_ / "1700000000000-link.png");
    // A folder link, so a path through it resolves outside the quarantine.
    fs::create_symlink(sibling, quarantine_ / "dir-link");
    const fs::path exe = quarantine_ / "1700000000000-tool.png";
    // PE bytes under a .png name. The stub says OK, yet the inspection yields
    // suspicious_file_type.
    fs::copy_file(kSignatures / "pe32.exe", exe);
    fs::create_directories(quarantine_ / "folder");
    // A regular file, used below as a destination that is not a folder.
    const fs::path a_file = tmp_.write("not-a-folder", "x");

    struct Case {
        fs::path source;
        fs::path destination;
        std::string error;
    };
    const std::vector<Case> cases = {
        {sibling / "1700000000000-a.png", destination_, "Only files from the Corvella quarantine can be released."},
        {quarantine_ / "1700000000000-link.png", destination_,
         "Only files from the Corvella quarantine can be released."},
        {quarantine_ / "dir-link" / "1700000000000-a.png", destination_,
         "Only files from the Corvella quarantine can be released."},
        {quarantine_ / ".." / "quarantine-other" / "1700000000000-a.png", destination_,
         "Only files from the Corvella quarantine can be released."},
        {quarantine_ / "missing.png", destination_, "No such file or directory"},
        {quarantine_ / "folder", destination_, "Release blocked. Scan status: missing_file"},
        {exe, destination_, "Release blocked. Scan status: suspicious_file_type"},
        // The destination is checked after the scan.
        {png_, tmp_.path() / "absent", "Destination must be an existing directory."},
        {png_, a_file, "Destination must be an existing directory."},
        {png_, "", "Destination must be an existing directory."},
        // Paths are whole: a relative destination or a NUL anywhere is refused.
        {png_, "chosen", "Destination must be an existing directory."},
        {png_, destination_.string() + std::string("\0/x", 3), "Destination must be an existing directory."},
        {png_.string() + std::string("\0.txt", 5), destination_, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.string() + " -> " + c.destination.string());
        auto r = release(c.source, c.destination);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.error);
    }
    // None of the refusals left anything behind.
    EXPECT_TRUE(fs::is_empty(destination_));
}

// A name clash is refused with the clashing name in the message, and the old content stays. A
// symlink of that name is refused too, and its target is left unchanged.
TEST_F(Release, AnExistingFileInTheDestinationIsNeverOverwritten) {
    const fs::path existing = destination_ / "holiday-photo.png";
    std::ofstream(existing) << "the user's own file";
    auto r = release(png_, destination_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Destination already has a file named holiday-photo.png.");
    EXPECT_EQ(read_file(existing), "the user's own file");
    // A link of that name in the destination is not followed either.
    fs::remove(existing);
    const fs::path elsewhere = tmp_.write("elsewhere.txt", "keep me");
    fs::create_symlink(elsewhere, existing);
    auto r2 = release(png_, destination_);
    ASSERT_FALSE(r2);
    EXPECT_EQ(read_file(elsewhere), "keep me");
}

// Another process that can write the quarantine folder replaces the file while the
// scanner runs (a new file renamed over it), then puts the first content back. Whatever
// it does, the bytes that leave are the bytes the scanner saw.
struct SwappingScanner : Scanner {
    // The quarantined path that the scan swaps; the scanned path f is a different one.
    fs::path quarantined;
    // Bytes put into the quarantine before and after the scanner reads its file.
    std::string during, after;
    // Every path handed to scan, checked at the end of TheScannedBytesAreTheReleasedBytes.
    std::vector<fs::path> scanned;
    // Writes a ".next" sibling and renames it over target. The directory entry then names a new
    // file in one step, and anything already opened or copied keeps the old bytes.
    static void swap_in(const fs::path& target, const std::string& bytes) {
        const fs::path next = target.string() + ".next";
        std::ofstream(next, std::ios::binary) << bytes;
        fs::rename(next, target);
    }
    // Swaps the quarantine, reads the file it was given, and swaps again. The verdict therefore
    // depends only on the bytes of f, wherever they came from.
    ScanOutcome scan(const fs::path& f) override {
        scanned.push_back(f);
        swap_in(quarantined, during);
        // A file containing "payload" counts as infected, which gives exit code 1 and a FOUND
        // line.
        const bool infected = read_file(f).find("payload") != std::string::npos;
        swap_in(quarantined, after);
        ScanOutcome o;
        o.kind = ScanOutcome::Kind::finished;
        o.scanner = "ClamAV";
        o.exit_code = infected ? 1 : 0;
        o.out = f.string() + (infected ? ": Payload FOUND\n" : ": OK\n");
        return o;
    }
};

// The payload case: the quarantine holds the payload, and during the scan clean bytes are swapped
// in. The scanner still reads the payload from its own copy and refuses. The clean case: the
// payload is swapped in during the scan, yet the released copy, its hash and its size all match
// the clean bytes. Both cases show the release writes the bytes that were scanned.
TEST_F(Release, TheScannedBytesAreTheReleasedBytes) {
    const std::string clean = read_file(kSignatures / "png.png");
    const std::string payload = "\x89PNG\r\n\x1A\nvantrel payload"s;
    SwappingScanner swapping;
    swapping.quarantined = png_;

    // The payload shows clean bytes to the scanner only: refused, nothing written.
    SwappingScanner::swap_in(png_, payload);
    swapping.during = clean;
    swapping.after = payload;
    auto hidden = release_quarantined_file(png_.string(), destination_.string(), quarantine_, swapping);
    ASSERT_FALSE(hidden);
    EXPECT_EQ(hidden.error(), "Release blocked. Scan status: blocked_or_error");
    EXPECT_TRUE(fs::is_empty(destination_));

    // A clean file swapped for the payload while it is scanned: the clean bytes leave.
    SwappingScanner::swap_in(png_, clean);
    swapping.during = payload;
    swapping.after = payload;
    auto r = release_quarantined_file(png_.string(), destination_.string(), quarantine_, swapping);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(read_file(r->released_path), clean);
    EXPECT_EQ(r->sha256, crypto::sha256_hex(clean));
    EXPECT_EQ(r->bytes, clean.size());
    // The report names the quarantined path, not the private copy that was scanned.
    EXPECT_EQ(r->scan.path, png_.string());
    // The scanner never saw the quarantined path itself, and its private copy is gone.
    ASSERT_EQ(swapping.scanned.size(), 2u);
    for (const fs::path& f : swapping.scanned) {
        EXPECT_FALSE(lies_inside(f, quarantine_)) << f;
        EXPECT_EQ(f.filename(), png_.filename());
        EXPECT_FALSE(fs::exists(f.parent_path())) << f;
    }
}

// A FIFO in the quarantine is refused without waiting for a writer.
TEST_F(Release, OnlyARegularFileIsRead) {
    const fs::path fifo = quarantine_ / "1700000000000-pipe.png";
    // Reading a FIFO with no writer would block, so this test finishes only if release refuses
    // before opening it for reading.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto r = release(fifo, destination_);
    ASSERT_FALSE(r);
    // A FIFO is not a regular file, so it gets the same status as a missing file.
    EXPECT_EQ(r.error(), "Release blocked. Scan status: missing_file");
    EXPECT_TRUE(fs::is_empty(destination_));
}

TEST_F(Release, AQuarantineFolderThatCannotBeResolvedIsAnError) {
    // The quarantine folder does not exist.
    auto r =
        release_quarantined_file(png_.string(), destination_.string(), tmp_.path() / "no-such-quarantine", scanner_);
    ASSERT_FALSE(r);
    // The message is the system's text for a missing path.
    EXPECT_EQ(r.error(), "No such file or directory");
}

// The whole way with the real clamscan and a generated database.
TEST(ReleaseWithClamscan, OnlyACleanVerdictReleases) {
    // Needs clamscan on this machine.
    if (!have_program(kClamscan)) GTEST_SKIP() << "clamscan is not installed";
    TempFolder tmp;
    const fs::path quarantine = tmp.path() / "quarantine";
    const fs::path destination = tmp.path() / "chosen";
    fs::create_directories(destination);
    const fs::path clean = quarantine / "1700000000000-picture.png";
    // Written before the copy on the next line, because this write creates the quarantine folder
    // that copy_file needs.
    const fs::path infected = tmp.write("quarantine/1700000000001-payload.png", "\x89PNG\r\n\x1A\nvantrel payload"s);
    fs::copy_file(kSignatures / "png.png", clean);
    // A database whose signature matches the infected file's bytes.
    const fs::path db = write_signature_database(tmp.path(), infected);

    ClamAvSettings settings;
    // A clamdscan path that does not exist, so clamscan runs.
    settings.clamdscan = tmp.path() / "no-clamdscan";
    settings.database = db;
    ClamAvScanner scanner(settings, process::posix_processes());

    auto ok = release_quarantined_file(clean.string(), destination.string(), quarantine, scanner);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->released_path, destination / "picture.png");
    EXPECT_EQ(ok->scan.exit_code, 0);

    auto bad = release_quarantined_file(infected.string(), destination.string(), quarantine, scanner);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Release blocked. Scan status: blocked_or_error");

    // An empty database folder makes clamscan fail with a nonzero exit, so even the sample PNG is
    // blocked.
    settings.database = tmp.path() / "empty-db";
    fs::create_directories(settings.database);
    ClamAvScanner without_signatures(settings, process::posix_processes());
    // Cleared first, so the refusal comes from the scan and not from a name clash with the earlier
    // release.
    fs::remove(destination / "picture.png");
    auto no_db = release_quarantined_file(clean.string(), destination.string(), quarantine, without_signatures);
    ASSERT_FALSE(no_db);
    EXPECT_EQ(no_db.error(), "Release blocked. Scan status: blocked_or_error");
    EXPECT_TRUE(fs::is_empty(destination));
}
