/*
 * Checks the page-capture helpers: the text and title rules of html_to_text and page_title, then
 * capture_page end to end against a loopback HTTP server. The capture tests use the real curl
 * client with the browser's tab address rule. They cover trimming, titles, redirects, error
 * statuses, size cuts, UTF-8 rejection, refused connections and timeouts. At the end they check
 * that every request the server received carried the fixed user agent and no cookie.
 */
#include "ai/capture.h"

#include <gtest/gtest.h>

#include <string>

#include "browser/navigation.h"
#include "platform/http/testing/loopback_server.h"

namespace vantrel::ai {
namespace {

using http::testing::LoopbackServer;
using http::testing::ReceivedRequest;
using http::testing::Reply;
using namespace std::chrono_literals;

// Each case is input HTML, a byte limit and the expected text. The cases show several rules. Tags
// and runs of whitespace, including no-break, em and ideographic spaces, become one space. The
// contents of script, style, noscript and svg are dropped up to their closing tag, or to the end
// when the tag is unclosed. The entity cases show an order dependence: "&amp;lt;" ends as "<"
// while "&amp;nbsp;" stays "&nbsp;". A tag ends at the first '>' even inside quotes, and a lone
// '<' drops the rest of the input.
TEST(HtmlToText, Rules) {
    struct Case {
        std::string html;
        std::size_t limit;
        std::string text;
    };
    const Case cases[] = {
        {"<p>Hello</p><p>world</p>", 1000, "Hello world"},
        {"one<br>two", 1000, "one two"},
        {"  a \t\n\r  b  ", 1000, "a b"},
        {"a\u00a0\u2003b\u3000c", 1000, "a b c"},
        {"x<script>var a = '<p>no</p>';</script>y", 1000, "x y"},
        {"x<SCRIPT type=module>bad()</Script>y", 1000, "x y"},
        {"x<scriptx>gone</script>y", 1000, "x y"},  // a prefix match
        {"a<script>1</script>b<script>2</script>c", 1000, "a b c"},
        {"keep<script>never closed <p>lost</p>", 1000, "keep"},
        {"a<style>p{}</style>b<style>unclosed c", 1000, "a b"},
        {"a<noscript><img></noscript>b<svg><path/></svg>c", 1000, "a b c"},
        {"<style>a</style><script>b</script>ok", 1000, "ok"},
        {"a<script></style></script>b", 1000, "a b"},
        {"Fish &amp; chips &lt;3 &gt; &nbsp;x&quot;", 1000, "Fish & chips <3 > x&quot;"},
        {"&amp;lt;b&amp;gt;", 1000, "<b>"},
        {"&amp;nbsp;x", 1000, "&nbsp;x"},
        {"a<b", 1000, "a"},
        {"a>b", 1000, "a b"},
        {"<a href='x>y'>t</a>", 1000, "y' t"},
        {"", 1000, ""},
        {"abcdef", 3, "abc"},
        {"ab cdef", 3, "ab"},
        {"ab<p>cd", 3, "ab c"},
        {"aé", 2, "aé"},  // the limit is bytes; the last character may pass it
        {"aéb", 2, "aé"},
        {"ab\u00e9", 2, "ab"},
        {"a\u20acb", 2, "a\u20ac"},
    };
    // The failure message shows the input and the limit, so a failing row in the table can be
    // identified.
    for (const auto& c : cases) EXPECT_EQ(html_to_text(c.html, c.limit), c.text) << c.html << " / " << c.limit;
}

// The cases show that only the first title is used, that the tag matches case-insensitively and by
// prefix ("<titlex>"), and that inner tags are stripped, whitespace collapsed and entities
// decoded. An unclosed or absent title gives "". The 300-character title comes back cut to 220
// bytes.
TEST(HtmlToText, TitleRules) {
    struct Case {
        std::string html;
        std::string title;
    };
    const Case cases[] = {
        {"<html><head><TITLE>Fish &amp; Chips</TITLE></head>", "Fish & Chips"},
        {"<title lang=en>\n  Spaced   out \n</title>", "Spaced out"},
        {"<title>First</title><title>Second</title>", "First"},
        {"<title>unclosed", ""},
        {"<title", ""},
        {"<p>no title</p>", ""},
        {"<titlex>prefix too</title>", "prefix too"},
        {"<title><b>bold</b> part</title>", "bold part"},
        {"<title>" + std::string(300, 'x') + "</title>", std::string(220, 'x')},
    };
    for (const auto& c : cases) EXPECT_EQ(page_title(c.html), c.title) << c.html;
}

// Success and failure become one comparable string: the compact JSON dump, or "error: " followed
// by the message.
std::string clip(const Result<Json>& r) { return r ? r->dump() : "error: " + r.error(); }

TEST(CapturePage, OverHttp) {
    std::string big(1'499'999, 'a');
    big += "\xc3\xa9";  // a two-byte character across the 1,500,000-byte cut
    // Each route exercises one outcome. Any other path answers 500, which is what "/other" relies
    // on.
    LoopbackServer server([&](const ReceivedRequest& r) {
        if (r.target == "/page")
            return Reply(200)
                .header("Content-Type", "text/html")
                .body(
                    "<html><head><title>Fish &amp; Chips</title><script>x()</script></head>"
                    "<body><h1>Menu</h1>\n<p>Cod &lt;3</p></body></html>");
        if (r.target == "/untitled") return Reply(200).body("<p>Just text</p>");
        if (r.target == "/missing") return Reply(404).body("nope");
        if (r.target == "/moved") return Reply(302).header("Location", "/page").body("");
        if (r.target == "/large") return Reply(200).body(std::string(1'600'000, 'b'));
        if (r.target == "/split") return Reply(200).body(big);
        // The single byte 0xE9 on its own is not valid UTF-8, so this body must be rejected.
        if (r.target == "/latin1") return Reply(200).body("<title>caf\xe9</title>");
        return Reply(500).body("");
    });
    auto client = http::make_curl_client();
    // This is the same rule that decides which addresses a browser tab may open.
    AddressRule rule = browser::tab_address;

    // The surrounding spaces are trimmed and the trimmed address is reported. "text" starts with
    // the title and drops the script. "html" is the body unchanged, and "description" is empty
    // when the page gives none.
    EXPECT_EQ(
        clip(capture_page(*client, "  " + server.url("/page") + " ", rule)),
        R"({"url":")" + server.url("/page") +
            R"(","title":"Fish & Chips","description":"","text":"Fish & Chips Menu Cod <3",)"
            R"("html":"<html><head><title>Fish &amp; Chips</title><script>x()</script></head><body><h1>Menu</h1>\n<p>Cod &lt;3</p></body></html>"})");
    auto untitled = capture_page(*client, server.url("/untitled"), rule);
    ASSERT_TRUE(untitled) << untitled.error();
    // With no title in the page, the host of the address is used as the title.
    EXPECT_EQ((*untitled)["title"], "127.0.0.1");
    EXPECT_EQ((*untitled)["text"], "Just text");

    // Capture follows the redirect to /page and returns that page's content.
    auto moved = capture_page(*client, server.url("/moved"), rule);
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ((*moved)["url"], server.url("/moved"));  // the address asked for, not the one reached
    EXPECT_EQ((*moved)["title"], "Fish & Chips");

    EXPECT_EQ(clip(capture_page(*client, server.url("/missing"), rule)),
              "error: Capture request failed with HTTP 404 Not Found.");
    EXPECT_EQ(clip(capture_page(*client, server.url("/other"), rule)),
              "error: Capture request failed with HTTP 500 Internal Server Error.");
    // The 1,600,000-byte body is cut to 1,500,000 bytes of HTML, and its text to 60,000 bytes.
    auto large = capture_page(*client, server.url("/large"), rule);
    ASSERT_TRUE(large) << large.error();
    EXPECT_EQ((*large)["html"].get<std::string>().size(), 1'500'000u);
    EXPECT_EQ((*large)["text"].get<std::string>().size(), 60'000u);
    // Cutting the body leaves half of the two-byte character, so the result is the not-UTF-8 error
    // rather than a silently shortened page.
    EXPECT_EQ(clip(capture_page(*client, server.url("/split"), rule)), "error: " + std::string(kNotUtf8));
    EXPECT_EQ(clip(capture_page(*client, server.url("/latin1"), rule)), "error: " + std::string(kNotUtf8));
    // The tab rule decides what may be fetched.
    EXPECT_EQ(clip(capture_page(*client, "ftp://x.example/", rule)),
              "error: Only HTTP and HTTPS pages can be opened in a browser tab.");
    EXPECT_EQ(clip(capture_page(*client, "127.0.0.1:" + std::to_string(server.port()) + "/page", rule)),
              "error: Only HTTP and HTTPS pages can be opened in a browser tab.");

    // This covers every request the server received, including the one made by following the
    // redirect.
    for (const auto& r : server.requests()) {
        EXPECT_EQ(r.header("user-agent"), "Corvella-Browser-Clipper/1.0");
        EXPECT_EQ(r.header("cookie"), std::nullopt);
    }
}

// Both timeout cases go through a wrapper that lowers the bound to 500 ms. The expected texts
// differ: a stall during the body comes back bare, while no response at all comes back with the
// "Capture request failed: " prefix.
TEST(CapturePage, RefusedAndStalled) {
    LoopbackServer server([&](const ReceivedRequest& r) {
        if (r.target == "/stall") return Reply(200).body(std::string(100, 'c')).stall(10, 3000ms);
        return Reply(200).body("late").delay_head(3000ms);
    });
    auto client = http::make_curl_client();
    // The same fetch with a short bound, so the test does not wait 25 seconds: the rule under
    // test is which text each failure gives.
    http::Client& real = *client;
    // Copies each request and changes only its timeout bound, so the timeout style and every other
    // field stay as capture_page set them.
    struct ShortBound final : http::Client {
        http::Client& inner;
        explicit ShortBound(http::Client& c) : inner(c) {}
        Result<http::Response> send(const http::Request& r) override {
            http::Request copy = r;
            copy.timeout.bound = std::chrono::milliseconds(500);
            return inner.send(copy);
        }
    } short_bound(real);
    EXPECT_EQ(clip(capture_page(short_bound, server.url("/stall"), browser::tab_address)),
              "error: The request timed out: the response stalled for 500 milliseconds.");
    EXPECT_EQ(clip(capture_page(short_bound, server.url("/slow"), browser::tab_address)),
              "error: Capture request failed: The request timed out: no response within 500 milliseconds.");
    // Port 1 is expected to refuse the connection. Only the prefix is checked, because the
    // transport's own text after it can vary.
    auto refused = capture_page(*client, "http://127.0.0.1:1/", browser::tab_address);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().rfind("Capture request failed: ", 0), 0u) << refused.error();
}

}  // namespace
}  // namespace vantrel::ai
