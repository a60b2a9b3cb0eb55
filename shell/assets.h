#pragma once
// The front end's files, embedded into the executable at build time and served from the
// app origin. Most are brotli-compressed; the scripts, style sheets and fonts under
// "/assets/" are stored as they are, so the start-up's largest requests are answered
// straight from the program's image, with no decompressing and no copy. HTML documents
// get the content policy as their first head element and a fresh nonce in place of the
// nonce placeholders.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vantrel::assets {

struct Entry {
    std::string_view path;    // absolute from the front-end root, e.g. "/app.html"
    std::string_view stored;  // a brotli stream, or the file itself when `plain`
    size_t size;              // the file's size
    bool plain = false;       // stored as it is
};

using Table = std::span<const Entry>;

// The table the build generated from web/ (sorted by path).
Table embedded();

const Entry* find(Table table, std::string_view path);
// The file's bytes (a copy for a plain entry).
Result<std::string> decompress(const Entry& entry);

// MIME type from the file extension; files without one are plain text.
std::string_view mime_type(std::string_view path);

// A fresh random nonce (base64 of 16 random bytes).
std::string make_nonce();

// Inserts <meta http-equiv="Content-Security-Policy" content="policy"> right after the
// opening <head> tag (or where the parser would create the head) and replaces every
// nonce placeholder with `nonce`.
std::string prepare_html(std::string_view html, std::string_view policy, std::string_view nonce);

struct Response {
    std::string mime;
    std::string body;        // the bytes, unless `image` holds them
    std::string_view image;  // a plain asset's bytes in the executable (lives as long as the program)
    std::string_view bytes() const { return image.data() ? image : std::string_view(body); }
};

// The asset a request path resolves to: the path itself when it exists, otherwise the
// workspace document for the app's own in-app addresses ("/page/<id>", "/settings": no
// extension in the last segment, not under "/api/"), so reloading such an address works.
const Entry* resolve(Table table, std::string_view path);

// Whether the app origin answers a request, by who asked for it: the program itself (no
// initiator) or a document of the app origin ("vantrel://app"). A page of any other origin
// gets nothing, whether it frames, links, fetches or embeds the address: app documents
// carry the user's pages and run the workspace's start-up on the user's store.
bool serves_initiator(std::string_view initiator_origin);

// Looks the path up and produces what the app origin serves for it; nullopt when no
// such asset exists. HTML gets the policy with a new nonce on every call.
std::optional<Result<Response>> serve(Table table, std::string_view path);

}  // namespace vantrel::assets
