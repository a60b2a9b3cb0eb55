/*
 * Checks how inspect() and inspect_head() classify content by its opening bytes and compare that
 * with the file's extension. Each FileInspection carries the lower-case extension, the detected
 * type with its usual extension and a MIME hint, a mismatch flag, a risky-content flag and a list
 * of reasons. In that list a mismatch sentence comes before the risk sentence or the OLE note. The
 * cases are real sample files under their own and misleading names, hand-made heads that sit on
 * each signature's length limit, the size of the head that is read, extension parsing and a file
 * that cannot be opened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "downloads/inspection.h"
#include "temp_folder.h"

using namespace vantrel::downloads;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// VANTREL_TESTDATA_DIR must be defined by the build; the sample files under it are only read, and
// the renaming test works on copies.
const fs::path kSignatures = fs::path(VANTREL_TESTDATA_DIR) / "signatures";

// The only reason given whenever the detected type is unknown.
constexpr const char* kNoSignature = "No trusted file signature was detected.";
// Added after any mismatch sentence for OLE content; OLE content is not flagged risky.
constexpr const char* kOleNote = "OLE Office/MSI container can carry active content; keep manual review enabled.";

// For example mismatch("pdf", "windows_executable") yields "Extension .pdf does not match detected
// windows_executable content.".
std::string mismatch(const std::string& ext, const std::string& type) {
    return "Extension ." + ext + " does not match detected " + type + " content.";
}
// The sentence for content types that set risky_content, here windows_executable and script_text.
std::string risky(const std::string& type) { return "Detected " + type + " content is blocked before release."; }

}  // namespace

// Real files of each type, from the shared signature collection, under their own names.
TEST(Inspection, SharedSignatureFiles) {
    struct Case {
        const char* file;
        const char* type;
        const char* detected_extension;
        const char* mime;
        bool mismatch;
        bool risky;
    };
    // Every file name here matches its content, so no row has a mismatch; only the executable rows
    // are risky, and unknown types get an empty detected extension with the generic octet-stream
    // hint.
    const Case cases[] = {
        {"mini.exe", "windows_executable", "exe", "application/vnd.microsoft.portable-executable", false, true},
        {"pe32.exe", "windows_executable", "exe", "application/vnd.microsoft.portable-executable", false, true},
        {"pe64.exe", "windows_executable", "exe", "application/vnd.microsoft.portable-executable", false, true},
        {"pdf.pdf", "pdf_document", "pdf", "application/pdf", false, false},
        {"zip.zip", "zip_container", "zip", "application/zip", false, false},
        {"png.png", "png_image", "png", "image/png", false, false},
        {"jpg.jpg", "jpeg_image", "jpg", "image/jpeg", false, false},
        {"gzip.gz", "gzip_archive", "gz", "application/gzip", false, false},
        {"gif87.gif", "gif_image", "gif", "image/gif", false, false},
        {"gif89.gif", "gif_image", "gif", "image/gif", false, false},
        {"rar5.rar", "rar_archive", "rar", "application/vnd.rar", false, false},
        {"7-Zip.7z", "seven_zip_archive", "7z", "application/x-7z-compressed", false, false},
        // Not in the table: an ELF binary, a Mach-O binary and a cabinet are unknown content.
        {"mini.elf", "unknown", "", "application/octet-stream", false, false},
        {"mini.macho", "unknown", "", "application/octet-stream", false, false},
        {"cabinet.cab", "unknown", "", "application/octet-stream", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const FileInspection i = inspect(kSignatures / c.file);
        // The expected extension is the file name's extension without its dot, so "7-Zip.7z" gives
        // "7z".
        EXPECT_EQ(i.extension, fs::path(c.file).extension().string().substr(1));
        EXPECT_EQ(i.detected_type, c.type);
        EXPECT_EQ(i.detected_extension, c.detected_extension);
        EXPECT_EQ(i.mime_hint, c.mime);
        EXPECT_EQ(i.mismatch, c.mismatch);
        EXPECT_EQ(i.risky_content, c.risky);
    }
}

// Real files under misleading names: the copies keep the content, only the name changes.
TEST(Inspection, SharedFilesUnderOtherNames) {
    TempFolder tmp;
    struct Case {
        const char* source;
        const char* name;
        std::vector<std::string> reasons;
        bool mismatch;
        bool risky;
    };
    // What counts as a mismatch: a PE file named .dll or with no extension is not one. A zip under
    // .docx or .apk is accepted while .epub is not, and case is ignored, so .JPEG matches jpeg
    // content. Unknown content named .png gives only the no-signature reason.
    const std::vector<Case> cases = {
        {"mini.exe", "invoice.pdf", {mismatch("pdf", "windows_executable"), risky("windows_executable")}, true, true},
        {"pe32.exe", "helper.dll", {risky("windows_executable")}, false, true},
        {"pe64.exe", "noextension", {risky("windows_executable")}, false, true},
        {"zip.zip", "letter.docx", {}, false, false},
        {"zip.zip", "app.apk", {}, false, false},
        {"zip.zip", "book.epub", {mismatch("epub", "zip_container")}, true, false},
        {"jpg.jpg", "photo.JPEG", {}, false, false},
        {"png.png", "picture.jpg", {mismatch("jpg", "png_image")}, true, false},
        {"mini.elf", "tool.png", {kNoSignature}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path copy = tmp.path() / c.name;
        // The copy keeps the sample's bytes exactly; only the name seen by inspect() differs.
        fs::copy_file(kSignatures / c.source, copy);
        const FileInspection i = inspect(copy);
        EXPECT_EQ(i.reasons, c.reasons);
        EXPECT_EQ(i.mismatch, c.mismatch);
        EXPECT_EQ(i.risky_content, c.risky);
        // Removed after its checks, so each case leaves the temporary folder as it found it.
        fs::remove(copy);
    }
}

// Heads made by hand for the rows the shared files do not cover and for the length rules.
TEST(Inspection, HandMadeHeads) {
    // The eight signature bytes followed by 40 zero bytes, 48 bytes in all.
    const std::string ole = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"s + std::string(40, '\0');
    // RIFF, four length bytes, then the WEBP tag. Cut short after "WEB" the same head is no longer
    // recognised, and a WAVE tag in that place is unknown too.
    const std::string webp = "RIFF\x24\x00\x00\x00WEBPVP8 "s;
    // Twelve bytes: a four-byte box size, the "ftyp" tag and a brand. The eleven-byte prefix used
    // below is one byte short and comes out unknown.
    const std::string mp4 =
        "\x00\x00\x00\x18"
        "ftypisom"s;
    // In the script rows a byte-order mark and then white space are skipped, only in that order,
    // so a blank line before the mark stops detection. Case is ignored, "rem" alone is not a
    // script opening, and two bytes ("#!" or "MZ") are enough.
    struct Case {
        std::string head;
        std::string ext;
        std::string type;
        bool mismatch;
        bool risky;
        std::vector<std::string> reasons;
    };
    // Reasons keep a fixed order: the mismatch sentence first, then the risk sentence or the OLE
    // note. An OLE head is accepted as .doc or .msi but not as .xlsx. Short heads such as a
    // four-byte "%PDF" or a two-byte jpg opening are unknown.
    const std::vector<Case> cases = {
        {ole, "doc", "ole_compound_document", false, false, {kOleNote}},
        {ole, "msi", "ole_compound_document", false, false, {kOleNote}},
        {ole, "xlsx", "ole_compound_document", true, false, {mismatch("xlsx", "ole_compound_document"), kOleNote}},
        {webp, "webp", "webp_image", false, false, {}},
        {"RIFF\x24\x00\x00\x00WAVEfmt "s, "wav", "unknown", false, false, {kNoSignature}},
        {"RIFF\x24\x00\x00\x00WEB"s, "webp", "unknown", false, false, {kNoSignature}},
        {mp4, "mp4", "iso_media", false, false, {}},
        {mp4, "mov", "iso_media", true, false, {mismatch("mov", "iso_media")}},
        {mp4.substr(0, 11), "mp4", "unknown", false, false, {kNoSignature}},
        {"PK\x05\x06"s + std::string(18, '\0'), "zip", "zip_container", false, false, {}},
        {"PK\x07\x08"s, "zip", "zip_container", false, false, {}},
        {"%PDF", "pdf", "unknown", false, false, {kNoSignature}},  // 5 bytes needed
        {"\xFF\xD8", "jpg", "unknown", false, false, {kNoSignature}},
        {"Rar!\x1A\x07\x00"s, "rar", "rar_archive", false, false, {}},
        {"7z\xBC\xAF\x27\x1C"s, "7z", "seven_zip_archive", false, false, {}},
        {"\x1F\x8B", "tgz", "gzip_archive", true, false, {mismatch("tgz", "gzip_archive")}},
        // Script text: byte-order mark, then white space, then the opening, any case.
        {"\xEF\xBB\xBF\n\n#!/bin/sh\necho hi\n",
         "txt",
         "script_text",
         true,
         true,
         {mismatch("txt", "script_text"), risky("script_text")}},
        {"#!/bin/bash\n", "sh", "script_text", false, true, {risky("script_text")}},
        {"@ECHO OFF\r\ndel x\r\n", "bat", "script_text", false, true, {risky("script_text")}},
        {"  PowerShell -NoProfile", "ps1", "script_text", false, true, {risky("script_text")}},
        {"<SCRIPT>alert(1)</script>",
         "html",
         "script_text",
         true,
         true,
         {mismatch("html", "script_text"), risky("script_text")}},
        {"rem nothing\r\n", "bat", "unknown", false, false, {kNoSignature}},
        {"\n\xEF\xBB\xBF#!/bin/sh", "sh", "unknown", false, false, {kNoSignature}},  // mark after the blank
        {"#!", "", "script_text", false, true, {risky("script_text")}},
        {"MZ", "", "windows_executable", false, true, {risky("windows_executable")}},
        // One byte and nothing at all: unknown, and never a mismatch.
        {"M", "exe", "unknown", false, false, {kNoSignature}},
        {"#", "sh", "unknown", false, false, {kNoSignature}},
        {"", "pdf", "unknown", false, false, {kNoSignature}},
    };
    // Each head is passed as a string together with its extension, so no file is touched.
    for (const Case& c : cases) {
        // The trace shows the extension, the head length and its first 12 bytes, which may be
        // binary.
        SCOPED_TRACE(c.ext + " / " + std::to_string(c.head.size()) + " bytes: " + c.head.substr(0, 12));
        const FileInspection i = inspect_head(c.head, c.ext);
        EXPECT_EQ(i.detected_type, c.type);
        // Mismatch is only set together with a known type: every unknown row, even "M" named .exe,
        // leaves it false, and so does an empty extension.
        EXPECT_EQ(i.mismatch, c.mismatch);
        EXPECT_EQ(i.risky_content, c.risky);
        EXPECT_EQ(i.reasons, c.reasons);
    }
}

TEST(Inspection, ReadsOnlyTheHead) {
    TempFolder tmp;
    // A script opening past byte 560 is never seen; one inside the head is.
    const std::string padding(600, ' ');
    const fs::path late = tmp.write("late.txt", padding + "#!/bin/sh\n");
    EXPECT_EQ(inspect(late).detected_type, "unknown");
    // 500 spaces put "#!" at byte 500, still inside the head; the leading white space is skipped
    // before the check.
    const fs::path early = tmp.write("early.txt", std::string(500, ' ') + "#!/bin/sh\n");
    EXPECT_EQ(inspect(early).detected_type, "script_text");
}

TEST(Inspection, FileNameExtensions) {
    // Extensions are lower-cased, so .PDF gives "pdf".
    EXPECT_EQ(file_extension("/q/1700000000000-Report.PDF"), "pdf");
    // Only the last suffix counts.
    EXPECT_EQ(file_extension("/q/archive.tar.gz"), "gz");
    // A name whose only dot is its first character has no extension.
    EXPECT_EQ(file_extension("/q/.bashrc"), "");
    EXPECT_EQ(file_extension("/q/README"), "");
    // An extension made of a byte outside ASCII is dropped.
    EXPECT_EQ(file_extension("/q/name.\xFF"), "");
}

TEST(Inspection, UnreadableFilesAreAnEmptyHead) {
    TempFolder tmp;
    // The file never existed; inspect() treats it as zero bytes yet still takes the extension from
    // the name.
    const FileInspection i = inspect(tmp.path() / "gone.exe");
    EXPECT_EQ(i.detected_type, "unknown");
    EXPECT_EQ(i.extension, "exe");
    EXPECT_FALSE(i.mismatch);
    EXPECT_EQ(i.reasons, std::vector<std::string>{kNoSignature});
}
