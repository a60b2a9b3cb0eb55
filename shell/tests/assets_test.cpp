/*
 * Checks the embedded asset table and the policy served with it. It covers the exact content
 * security policy text, exact path lookup, serving of plain and compressed entries, reporting of
 * damaged entries, fallback of in-app addresses to /app.html, insertion of the policy and a fresh
 * nonce into HTML, and the initiator check. The fixture table's entries are compared byte for byte
 * with the files under VANTREL_FIXTURE_WEB, so the table and that folder must hold the same
 * contents.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include "shell/assets.h"
#include "shell/config.h"

namespace vantrel::assets {
// Builds the table the tests read; its five entries must hold the same bytes as the files of the
// same paths under VANTREL_FIXTURE_WEB.
Table fixture();
}

using namespace vantrel;
using namespace vantrel::assets;

// The nonce-free policy must match this text exactly; both origins come from config, so changing
// either one changes the expected string with it.
TEST(Policy, TextByteForByte) {
    EXPECT_EQ(config::content_security_policy(),
              "default-src 'self'; img-src 'self' data: blob: https:; media-src 'self' data: blob: https:; "
              "connect-src 'self' " +
                  std::string(config::kDuckDuckGoApiOrigin) + " " + std::string(config::kVendorOrigin) +
                  " http://127.0.0.1:* http://localhost:*; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                  "frame-src 'self' https:; object-src 'none'; base-uri 'self'");
    // With a nonce, only script-src gains 'nonce-abc' and style-src keeps 'unsafe-inline'; the
    // separators are part of the search, so the nonce cannot appear in another directive and still
    // pass.
    const std::string nonced = config::content_security_policy("abc");
    EXPECT_NE(nonced.find("; script-src 'self' 'nonce-abc'; style-src 'self' 'unsafe-inline';"), std::string::npos);
}

// Reads a fixture file whole in binary mode so bytes compare exactly; a missing file yields an
// empty string, which then fails the comparisons instead of stopping the test.
std::string fixture_file(const std::string& path) {
    std::ifstream in(std::string(VANTREL_FIXTURE_WEB) + path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(Assets, LookupFindsExactPathsAndServesBothStoredKinds) {
    const Table table = fixture();
    ASSERT_EQ(table.size(), 5u);
    EXPECT_EQ(find(table, "/assets/a.js")->size, 18u);
    // Lookup is exact: no leading slash is added and no case is folded.
    EXPECT_EQ(find(table, "assets/a.js"), nullptr);
    EXPECT_EQ(find(table, "/assets/A.js"), nullptr);
    EXPECT_EQ(find(table, "/missing.html"), nullptr);
    // An unknown path gives no value at all, unlike a damaged entry, which gives a value holding
    // an error.
    EXPECT_FALSE(serve(table, "/nope.txt").has_value());

    struct Case {
        const char* path;
        bool plain;  // under /assets/: served from the table itself, without a copy
        const char* mime;
    };
    // Two entries stored plainly under /assets/, one binary and one script, and one compressed
    // entry served as plain text.
    const Case cases[] = {
        {"/assets/blob.bin", true, "application/octet-stream"},
        {"/assets/a.js", true, "text/javascript; charset=utf-8"},
        {"/_headers", false, "text/plain; charset=utf-8"},
    };
    for (const auto& c : cases) {
        const Entry* entry = find(table, c.path);
        ASSERT_NE(entry, nullptr) << c.path;
        EXPECT_EQ(entry->plain, c.plain) << c.path;
        auto served = serve(table, c.path);
        ASSERT_TRUE(served && served->ok()) << c.path;
        EXPECT_EQ((*served)->bytes(), fixture_file(c.path)) << c.path;
        EXPECT_EQ((*served)->mime, c.mime) << c.path;
        // A plain entry is served by pointing image at the stored bytes and leaving body empty; a
        // compressed one is decoded into body, so its image points elsewhere.
        EXPECT_EQ((*served)->image.data() == entry->stored.data(), c.plain) << c.path;
        EXPECT_EQ((*served)->body.empty(), c.plain) << c.path;
        // decompress returns the original bytes for either kind of entry.
        EXPECT_EQ(*decompress(*entry), fixture_file(c.path)) << c.path;
    }

    // A damaged entry is reported, whichever way it is stored.
    for (const char* path : {"/assets/a.js", "/_headers"}) {
        Entry damaged = *find(table, path);
        // Keeping only the first half of the stored bytes must be reported as damage for both
        // kinds.
        damaged.stored = damaged.stored.substr(0, damaged.stored.size() / 2);
        const std::string message = "The embedded asset " + std::string(path) + " is damaged.";
        EXPECT_EQ(decompress(damaged).error(), message);
        const Entry one[] = {damaged};
        // A one-entry table built from the damaged copy: serve still finds the path and returns a
        // value that holds the error message.
        auto served = serve(Table(one), path);
        ASSERT_TRUE(served.has_value()) << path;
        EXPECT_EQ(served->error(), message);
    }
}

TEST(Assets, InAppAddressesFallBackToTheWorkspaceDocument) {
    // The fixture's "/page.html" stands in for the workspace document here.
    const Entry entries[] = {{"/_headers", "", 0}, {"/app.html", "", 0}, {"/assets/a.js", "", 0}};
    const Table table(entries);
    struct Case {
        const char* path;
        const char* resolved;  // nullptr: not found
    };
    // Exact table paths resolve to themselves; extensionless in-app paths, including the root, go
    // to /app.html; a dot in the last segment, unlisted /api/ or /assets/ paths and relative paths
    // resolve to nothing.
    const Case cases[] = {
        {"/assets/a.js", "/assets/a.js"},
        {"/_headers", "/_headers"},
        {"/page/abc123", "/app.html"},
        {"/settings", "/app.html"},
        {"/", "/app.html"},
        {"/missing.js", nullptr},
        {"/api/pages", nullptr},
        {"/assets/x.css", nullptr},
        {"/page/a.b", nullptr},
        {"relative", nullptr},
    };
    for (const auto& c : cases) {
        const Entry* e = resolve(table, c.path);
        // A miss is printed as none, so a failure shows both sides as text.
        EXPECT_EQ(e ? std::string(e->path) : std::string("none"), c.resolved ? c.resolved : "none") << c.path;
    }
}

TEST(Assets, HtmlGetsThePolicyFirstInHeadAndAFreshNonce) {
    const Table table = fixture();
    std::set<std::string> nonces;
    // Three serves of the same page must produce three distinct nonces, checked by the set size
    // below.
    for (int i = 0; i < 3; ++i) {
        auto page = (*serve(table, "/page.html"))->body;
        std::smatch m;
        // The nonce is 24 characters from the base64 alphabet, read from the first script tag that
        // has a src.
        ASSERT_TRUE(std::regex_search(page, m, std::regex(R"re(<script nonce="([A-Za-z0-9+/]{24})" src)re")));
        const std::string nonce = m[1];
        nonces.insert(nonce);
        const std::string meta =
            "<meta http-equiv=\"Content-Security-Policy\" content=\"" + config::content_security_policy(nonce) + "\">";
        // The meta tag goes directly after the head opening tag, whose upper case and attributes
        // are kept, and before the newline and title.
        EXPECT_NE(page.find("<HEAD data-x=\"1\">" + meta + "\n<title>"), std::string::npos) << page;
        // No __VANTREL_ placeholder may be left in the served page.
        EXPECT_EQ(page.find("__VANTREL_"), std::string::npos);
    }
    EXPECT_EQ(nonces.size(), 3u);

    // Without a head element the policy still comes before any content.
    EXPECT_EQ(prepare_html("<p>x</p>", "P", "n"),
              "<meta http-equiv=\"Content-Security-Policy\" content=\"P\"><p>x</p>");
    // With no head but an html tag, the meta tag follows <html>; with neither, as in the case
    // above, it goes at the very start.
    EXPECT_EQ(prepare_html("<!DOCTYPE html><html><body>", "P", "n"),
              "<!DOCTYPE html><html><meta http-equiv=\"Content-Security-Policy\" content=\"P\"><body>");
    // <header> is not <head>.
    EXPECT_EQ(prepare_html("<header></header><head></head>", "a\"b", "n"),
              "<header></header><head><meta http-equiv=\"Content-Security-Policy\" content=\"a&quot;b\"></head>");
    // The style nonce placeholder is replaced by the nonce argument, and the policy is escaped as
    // an attribute value, as the a&quot;b case shows.
    EXPECT_EQ(prepare_html("<style nonce=\"__VANTREL_STYLE_NONCE__\">", "P", "xyz"),
              "<meta http-equiv=\"Content-Security-Policy\" content=\"P\"><style nonce=\"xyz\">");
}

TEST(Assets, OnlyTheProgramAndTheAppOriginAreServed) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"vantrel://app", true},
        {"https://hostile.example", false},
        {"http://127.0.0.1:8080", false},
        {"null", false},  // a sandboxed frame or a data: document
        {"vantrel://app.hostile.example", false},
        {"vantrel://other", false},
        {"VANTREL://APP", false},  // origins arrive serialised, in lower case
        {"file://", false},
    };
    // Only the empty initiator and the exact lower-case app origin pass; prefixes, subdomain-like
    // hosts, other schemes and upper-case forms are refused.
    for (const auto& [initiator, served] : cases) EXPECT_EQ(serves_initiator(initiator), served) << initiator;
}
