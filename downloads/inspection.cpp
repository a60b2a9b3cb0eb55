/*
 * Classifies a file by its leading bytes rather than its name. detect tries a fixed list of
 * signatures in order and falls back to script openings. inspect_head then compares the detected
 * extension with the file's own, flags executables and scripts as risky, and gathers readable
 * reasons. inspect reads one head of at most kInspectionHeadBytes from the file, and to_json
 * exposes the result. A file that cannot be read is treated as an empty head, which is classified
 * as unknown.
 */
#include "downloads/inspection.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "downloads/assessment.h"
#include "platform/text/text.h"

namespace vantrel::downloads {
namespace {

using namespace std::string_view_literals;

// One content kind. inspect_head identifies kinds by address, so each constant below is a distinct
// object that is compared through &kind, not by its text.
struct Kind {
    std::string_view type;
    std::string_view extension;
    std::string_view mime;
};

constexpr Kind kWindowsExecutable{"windows_executable", "exe", "application/vnd.microsoft.portable-executable"};
constexpr Kind kPdf{"pdf_document", "pdf", "application/pdf"};
constexpr Kind kZip{"zip_container", "zip", "application/zip"};
constexpr Kind kOle{"ole_compound_document", "ole", "application/x-ole-storage"};
constexpr Kind kPng{"png_image", "png", "image/png"};
constexpr Kind kJpeg{"jpeg_image", "jpg", "image/jpeg"};
constexpr Kind kGzip{"gzip_archive", "gz", "application/gzip"};
constexpr Kind kGif{"gif_image", "gif", "image/gif"};
constexpr Kind kWebp{"webp_image", "webp", "image/webp"};
constexpr Kind kIsoMedia{"iso_media", "mp4", "video/mp4"};
constexpr Kind kRar{"rar_archive", "rar", "application/vnd.rar"};
constexpr Kind kSevenZip{"seven_zip_archive", "7z", "application/x-7z-compressed"};
constexpr Kind kScript{"script_text", "script", "text/x-script"};
constexpr Kind kUnknown{"unknown", "", "application/octet-stream"};

// True when `bytes` appear exactly at `offset`. The size check keeps substr inside the head, so a
// head too short for a signature never matches it.
bool at(std::string_view head, std::size_t offset, std::string_view bytes) {
    return head.size() >= offset + bytes.size() && head.substr(offset, bytes.size()) == bytes;
}

// Leading byte-order marks, then leading white space, removed; ASCII lower-cased.
bool is_script_text(std::string_view head) {
    if (head.size() < 2) return false;
    // Invalid sequences are made valid first so that decode_utf8 can walk the text. Every leading
    // byte-order mark is skipped, not just the first.
    std::string view = text::to_valid_utf8(head);
    std::size_t pos = 0;
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    while (view.compare(pos, bom.size(), bom) == 0) pos += bom.size();
    while (pos < view.size()) {
        const text::Decoded d = text::decode_utf8(view, pos);
        if (!d.valid || !text::is_white_space(d.scalar)) break;
        pos += d.length;
    }
    const std::string lowered = text::ascii_lower(std::string_view(view).substr(pos));
    if (lowered.size() < 2) return false;
    // The openings are compared against lower-cased text, so "PowerShell" and "@ECHO OFF" match
    // too. For example, a head of a byte-order mark, two spaces and "#!/bin/sh" skips the mark and
    // the spaces, then matches "#!".
    for (std::string_view opening : {"#!"sv, "@echo off"sv, "powershell"sv, "<script"sv}) {
        if (lowered.starts_with(opening)) return true;
    }
    return false;
}

// Signatures in table order; each only matches a head at least as long as it needs.
const Kind& detect(std::string_view head) {
    // Order decides: a head that starts with "MZ" is an executable whatever follows, and script
    // openings are tried only when no signature matched. A head under two bytes skips the table
    // entirely.
    const std::size_t n = head.size();
    if (n >= 2) {
        if (at(head, 0, "MZ")) return kWindowsExecutable;
        if (n >= 5 && at(head, 0, "%PDF-")) return kPdf;
        if (n >= 4 && (at(head, 0, "PK\x03\x04"sv) || at(head, 0, "PK\x05\x06"sv) || at(head, 0, "PK\x07\x08"sv)))
            return kZip;
        if (n >= 8 && at(head, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv)) return kOle;
        if (n >= 8 && at(head, 0, "\x89PNG\r\n\x1A\n"sv)) return kPng;
        if (n >= 3 && at(head, 0, "\xFF\xD8\xFF"sv)) return kJpeg;
        if (at(head, 0, "\x1F\x8B"sv)) return kGzip;
        if (n >= 6 && (at(head, 0, "GIF87a") || at(head, 0, "GIF89a"))) return kGif;
        if (n >= 12 && at(head, 0, "RIFF") && at(head, 8, "WEBP")) return kWebp;
        // ISO media is recognised by "ftyp" at offset 4; nothing is required of the first four
        // bytes.
        if (n >= 12 && at(head, 4, "ftyp")) return kIsoMedia;
        if (n >= 6 && at(head, 0, "Rar!\x1A\x07"sv)) return kRar;
        if (n >= 6 && at(head, 0, "7z\xBC\xAF\x27\x1C"sv)) return kSevenZip;
    }
    if (is_script_text(head)) return kScript;
    return kUnknown;
}

// `detected` is a detected extension. Families that share one container accept several extensions
// of their own: zip content named report.docx is compatible, and so is exe content named
// setup.dll. Any kind that is not listed must match exactly, so png content named .jpg is a
// mismatch.
bool compatible(std::string_view detected, std::string_view ext) {
    auto any_of = [&](std::initializer_list<std::string_view> list) {
        return std::find(list.begin(), list.end(), ext) != list.end();
    };
    if (detected.empty()) return true;
    if (detected == "script") return any_of({"sh", "js", "bat", "cmd", "ps1", "vbs", "wsf", "bash"});
    if (detected == "exe") return any_of({"exe", "dll", "sys", "scr", "com"});
    if (detected == "zip") return any_of({"zip", "docx", "xlsx", "pptx", "odt", "ods", "odp", "jar", "apk"});
    if (detected == "ole") return any_of({"doc", "xls", "ppt", "msi"});
    if (detected == "jpg") return any_of({"jpg", "jpeg"});
    return ext == detected;
}

}  // namespace

FileInspection inspect_head(std::string_view head, std::string_view extension) {
    const Kind& kind = detect(head);
    FileInspection r;
    r.extension = std::string(extension);
    r.detected_type = std::string(kind.type);
    r.detected_extension = std::string(kind.extension);
    r.mime_hint = std::string(kind.mime);
    // No mismatch is reported when the file has no extension or the content is unknown. For
    // example, extension "txt" on PDF content gives mismatch true and one reason naming
    // pdf_document.
    r.mismatch =
        !r.extension.empty() && !r.detected_extension.empty() && !compatible(r.detected_extension, r.extension);
    // Only executables and scripts count as risky content. OLE containers only add a reason asking
    // for manual review.
    r.risky_content = &kind == &kWindowsExecutable || &kind == &kScript;
    if (&kind == &kUnknown) r.reasons.emplace_back("No trusted file signature was detected.");
    if (r.mismatch)
        r.reasons.push_back("Extension ." + r.extension + " does not match detected " + r.detected_type + " content.");
    if (r.risky_content) r.reasons.push_back("Detected " + r.detected_type + " content is blocked before release.");
    if (&kind == &kOle)
        r.reasons.emplace_back("OLE Office/MSI container can carry active content; keep manual review enabled.");
    return r;
}

std::string file_extension(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    const std::string ext = extension_of(name);
    // An extension that is not valid UTF-8 becomes "", which inspect_head treats as no extension,
    // so no mismatch is reported for it.
    return text::is_valid_utf8(ext) ? ext : "";
}

FileInspection inspect(const std::filesystem::path& path) {
    std::array<char, kInspectionHeadBytes> buffer;
    std::size_t got = 0;
    // There is a single read. A failed open, a read error or a short read all leave `got` at
    // whatever arrived, possibly zero, so inspection never fails. O_NONBLOCK keeps a FIFO from
    // blocking the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {
        ssize_t n;
        do {
            n = ::read(fd, buffer.data(), buffer.size());
        } while (n < 0 && errno == EINTR);
        if (n > 0) got = static_cast<std::size_t>(n);
        ::close(fd);
    }
    return inspect_head(std::string_view(buffer.data(), got), file_extension(path));
}

Json to_json(const FileInspection& i) {
    Json j = Json::object();
    j["extension"] = i.extension;
    j["detected_type"] = i.detected_type;
    j["detected_extension"] = i.detected_extension;
    j["mime_hint"] = i.mime_hint;
    j["mismatch"] = i.mismatch;
    j["risky_content"] = i.risky_content;
    j["reasons"] = i.reasons;
    return j;
}

}  // namespace vantrel::downloads
