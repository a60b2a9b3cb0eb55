/*
 * Serves the embedded front-end files. serve resolves a request path through resolve: an exact
 * lookup by binary search, or else the app document for in-app addresses. A plain asset's response
 * then points at its bytes in the table, and a brotli entry is decompressed into an owned string.
 * HTML responses are rewritten by prepare_html with a nonce from make_nonce, which fills the nonce
 * placeholders and inserts the policy meta tag where head_insert_position finds the head.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <random>

#include "platform/text/text.h"
#include "shell/config.h"

namespace vantrel::assets {
namespace {

// Escapes '&', '"' and '<' so the policy stays inside the double-quoted content attribute and
// reads back unchanged.
std::string attribute_escape(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else if (c == '<') out += "&lt;";
        else out += c;
    }
    return out;
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    // Searching again from past the inserted text keeps a replacement that contains `from` from
    // being replaced again.
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
}

// Position just after the opening head tag, or where a head would start.
size_t head_insert_position(std::string_view html) {
    // Searching a lower-cased copy lets "<HEAD>" match; the positions found are then used on the
    // original text.
    const std::string low = text::ascii_lower(html);
    for (size_t pos = low.find("<head"); pos != std::string::npos; pos = low.find("<head", pos + 1)) {
        const char next = pos + 5 < low.size() ? low[pos + 5] : '\0';
        // The character after "<head" must end the tag name, so "<header" is skipped.
        if (next == '>' || std::isspace(static_cast<unsigned char>(next)) || next == '/') {
            const size_t close = low.find('>', pos);
            // An opening head tag that is never closed puts the insertion at the end of the text.
            return close == std::string::npos ? html.size() : close + 1;
        }
    }
    // No head element: a meta before any content still lands in the head the parser
    // creates, so put it after the doctype and the <html> tag if present.
    size_t at = 0;
    // The doctype is recognised only at the very start of the text. Example: "<!DOCTYPE html><p>x"
    // gives 15, right after the doctype.
    if (low.compare(0, 9, "<!doctype") == 0) {
        const size_t close = low.find('>');
        at = close == std::string::npos ? 0 : close + 1;
    }
    const size_t html_tag = low.find("<html", at);
    if (html_tag != std::string::npos) {
        const size_t close = low.find('>', html_tag);
        if (close != std::string::npos) at = close + 1;
    }
    return at;
}

}  // namespace

const Entry* find(Table table, std::string_view path) {
    // Binary search, so the table must be sorted by path; the comparator orders entries against
    // the searched path.
    auto it = std::lower_bound(table.begin(), table.end(), path,
                               [](const Entry& e, std::string_view p) { return e.path < p; });
    return (it != table.end() && it->path == path) ? &*it : nullptr;
}

Result<std::string> decompress(const Entry& entry) {
    if (entry.plain) {
        // A plain entry whose stored length differs from its recorded size is reported as damaged
        // rather than served.
        if (entry.stored.size() != entry.size)
            return error("The embedded asset " + std::string(entry.path) + " is damaged.");
        return std::string(entry.stored);
    }
    // The buffer is sized to the recorded size, so a stream that would decode to more fails, and a
    // shorter result is caught by the size comparison below.
    std::string out(entry.size, '\0');
    size_t out_size = out.size();
    const auto rc = BrotliDecoderDecompress(entry.stored.size(), reinterpret_cast<const uint8_t*>(entry.stored.data()),
                                            &out_size, reinterpret_cast<uint8_t*>(out.data()));
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || out_size != entry.size)
        return error("The embedded asset " + std::string(entry.path) + " is damaged.");
    return out;
}

std::string_view mime_type(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kTypes{{
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json"},
        {"map", "application/json"},
        {"webmanifest", "application/manifest+json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"webp", "image/webp"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"ico", "image/x-icon"},
        {"zip", "application/zip"},
        {"md", "text/markdown; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"woff2", "font/woff2"},
        {"woff", "font/woff"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"wasm", "application/wasm"},
        {"mp3", "audio/mpeg"},
        {"ogg", "audio/ogg"},
        {"wav", "audio/wav"},
    }};
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A dot at position 0, as in ".env", counts as no extension, so such names are plain text;
    // unknown extensions get application/octet-stream, and the lookup ignores case.
    if (dot == std::string_view::npos || dot == 0) return "text/plain; charset=utf-8";
    const std::string ext = text::ascii_lower(name.substr(dot + 1));
    for (const auto& [e, type] : kTypes)
        if (e == ext) return type;
    return "application/octet-stream";
}

std::string make_nonce() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::random_device device;  // the kernel's random source
    std::array<unsigned char, 18> bytes{};
    // Each draw supplies four bytes, least significant first; the last draw fills only bytes 16
    // and 17.
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t r = device();
        for (size_t k = 0; k < 4 && i + k < bytes.size(); ++k) bytes[i + k] = static_cast<unsigned char>(r >> (8 * k));
    }
    std::string out;
    // 18 bytes form six 3-byte groups of four 6-bit digits each, so the nonce is 24 characters
    // with no padding.
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        for (int k = 3; k >= 0; --k) out += kAlphabet[(v >> (6 * k)) & 63];
    }
    return out;
}

std::string prepare_html(std::string_view html, std::string_view policy, std::string_view nonce) {
    std::string out(html);
    // The script and style placeholders both receive the same nonce.
    replace_all(out, config::kScriptNoncePlaceholder, nonce);
    replace_all(out, config::kStyleNoncePlaceholder, nonce);
    const std::string meta =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"" + attribute_escape(policy) + "\">";
    // The meta tag is inserted after the placeholders are replaced, so the policy text itself is
    // never scanned for placeholders.
    out.insert(head_insert_position(out), meta);
    return out;
}

const Entry* resolve(Table table, std::string_view path) {
    if (const Entry* entry = find(table, path)) return entry;
    // With no '/', rfind gives npos and npos + 1 wraps to 0, so `last` is the whole path.
    const std::string_view last = path.substr(path.rfind('/') + 1);
    // Example: "/page/42" falls back to "/app.html"; "/missing.js", "/api/x" and "page" give
    // nullptr.
    if (path.empty() || path[0] != '/' || path.starts_with("/api/") || last.find('.') != std::string_view::npos)
        return nullptr;
    return find(table, "/app.html");
}

std::optional<Result<Response>> serve(Table table, std::string_view path) {
    const Entry* entry = resolve(table, path);
    if (!entry) return std::nullopt;
    // From here on the resolved entry's path decides the MIME type, so a fallback to "/app.html"
    // is served as HTML.
    path = entry->path;
    Response response{std::string(mime_type(path)), {}, {}};
    // A plain entry whose length doesn't match falls through to decompress, which reports it as
    // damaged.
    if (entry->plain && entry->stored.size() == entry->size) {
        response.image = entry->stored;
    } else {
        auto body = decompress(*entry);
        if (!body) return Result<Response>(Error{body.error()});
        response.body = std::move(body).value();
    }
    if (response.mime.rfind("text/html", 0) == 0) {
        const std::string nonce = make_nonce();
        response.body = prepare_html(response.bytes(), config::content_security_policy(nonce), nonce);
        // image is cleared because bytes() prefers it whenever it is set, which would hide the
        // rewritten body.
        response.image = {};
    }
    return Result<Response>(std::move(response));
}

bool serves_initiator(std::string_view initiator_origin) {
    // An empty initiator means the request came from the program itself.
    return initiator_origin.empty() || initiator_origin == config::app_origin();
}

}  // namespace vantrel::assets
