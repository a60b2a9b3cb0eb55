/*
 * Table tests for the address rules: tab addresses, search or address, native page names and
 * plans, the external download link check, the navigation decisions of tabs and native pages, the
 * page host and the input size bound. Each row carries its input and the expected address or
 * error, and every assertion streams the input so a failing row can be found. Errors of the
 * address parser are checked only to be present and distinct from the rules' own refusal texts;
 * their wording is not fixed here.
 */
#include <gtest/gtest.h>

#include <string>

#include "browser/navigation.h"

using namespace vantrel;
using namespace vantrel::browser;

namespace {

// The tab rule searches with this prefix, with the query appended form-encoded.
constexpr std::string_view kBrave = "https://search.brave.com/search?q=";
// The search-or-address rule and the native page plan search on this origin instead.
constexpr std::string_view kDuck = "https://duckduckgo.com";

std::string brave(std::string_view q) { return std::string(kBrave) + std::string(q); }

// Expected outcome: an address, a refusal with the given text, or any parser error.
struct Expect {
    std::string value;
    // Refused compares the exact error text; ParserError only requires a non-empty error that
    // differs from the tab rule's refusal.
    enum Kind { Address, Refused, ParserError } kind = Address;
};
Expect address(std::string v) { return {std::move(v), Expect::Address}; }
Expect refused(std::string_view msg) { return {std::string(msg), Expect::Refused}; }
Expect parser_error() { return {{}, Expect::ParserError}; }

}  // namespace

TEST(TabRule, Table) {
    struct Case {
        std::string input;
        Expect expect;
    };
    const Case cases[] = {
        // Bare hosts get HTTPS and the parser's normal form.
        {"example.com", address("https://example.com/")},
        {"  Example.COM/Path?q=1  ", address("https://example.com/Path?q=1")},
        {"\xC2\xA0news.example\xE2\x80\x83", address("https://news.example/")},  // Unicode white space
        {"user@host.example:1", address("https://user@host.example:1/")},
        // Explicit web addresses stay as typed, plain HTTP included.
        {"http://127.0.0.1:8080/x", address("http://127.0.0.1:8080/x")},
        {"https://example.com", address("https://example.com/")},
        // Upper-case scheme passes the scheme test, but lacks the lower-case prefix: the
        // scheme word becomes the host.
        {"HTTPS://x.com", address("https://https//x.com")},
        // A host and port reads as a scheme and is refused.
        {"example.com:8080", refused(kOnlyWebPagesInTabs)},
        {"localhost:3000", refused(kOnlyWebPagesInTabs)},
        {"192.168.0.1:8080", refused(kOnlyWebPagesInTabs)},
        {"ftp://example.com/file", refused(kOnlyWebPagesInTabs)},
        {"javascript:alert(1)", refused(kOnlyWebPagesInTabs)},
        {"mailto:someone@example.com", refused(kOnlyWebPagesInTabs)},
        {":example.com", refused(kOnlyWebPagesInTabs)},
        {"  FILE:///etc/passwd", refused(kOnlyWebPagesInTabs)},
        // Prefixes with other characters are not schemes.
        {"[::1]:8080", address(brave("%5B%3A%3A1%5D%3A8080"))},
        {"user@host:1", address(brave("user%40host%3A1"))},
        // Searches: one word, words with a dot, empty input, form-encoding of bytes.
        {"cats", address(brave("cats"))},
        {"hello world.com", address(brave("hello+world.com"))},
        {"", address(brave(""))},
        {" \t ", address(brave(""))},
        {"a*b-c_d", address(brave("a*b-c_d"))},
        {"100% a+b&c=d/e", address(brave("100%25+a%2Bb%26c%3Dd%2Fe"))},
        {"crème brûlée", address(brave("cr%C3%A8me+br%C3%BBl%C3%A9e"))},
        {"日本", address(brave("%E6%97%A5%E6%9C%AC"))},
        // The parser decides about broken addresses with a web scheme.
        {"http://exa mple.com", parser_error()},
        {"https://", parser_error()},
        {"http:example.com", parser_error()},
    };
    for (const auto& c : cases) {
        auto got = tab_address(c.input);
        switch (c.expect.kind) {
            case Expect::Address:
                ASSERT_TRUE(got.ok()) << c.input << ": " << got.error();
                EXPECT_EQ(*got, c.expect.value) << c.input;
                break;
            case Expect::Refused:
                // The streamed *got is evaluated only when the assertion fails, that is when got
                // holds an address, so the message shows what was wrongly accepted.
                ASSERT_FALSE(got.ok()) << c.input << " -> " << *got;
                EXPECT_EQ(got.error(), c.expect.value) << c.input;
                break;
            case Expect::ParserError:
                ASSERT_FALSE(got.ok()) << c.input << " -> " << *got;
                // This keeps a broken web address from passing as a scheme refusal.
                EXPECT_NE(got.error(), kOnlyWebPagesInTabs) << c.input;
                EXPECT_FALSE(got.error().empty());
                break;
        }
    }
}

TEST(SearchOrAddressRule, Table) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"", std::string(kDuck)},
        {"  \n", std::string(kDuck)},
        {"http://x y", "http://x y"},  // unchanged and not parsed
        {" https://example.com/a b ", "https://example.com/a b"},
        {"example.com", "https://example.com"},
        {"example.com:8080", "https://example.com:8080"},
        {"HTTPS://x.com", "https://HTTPS://x.com"},
        {"cats and dogs", std::string(kDuck) + "/?q=cats+and+dogs"},
        {"a.b c", std::string(kDuck) + "/?q=a.b+c"},
        {"ünï", std::string(kDuck) + "/?q=%C3%BCn%C3%AF"},
    };
    for (const auto& c : cases) EXPECT_EQ(search_or_address(c.input), c.expected) << c.input;
}

// The rows show that each character outside letters and digits becomes one "-", dashes at both
// ends are trimmed, and the result is cut to 40 bytes. An empty result becomes "site", and an
// empty host "page".
TEST(NativePage, NameFromHost) {
    struct Case {
        std::string host;
        std::string name;
    };
    const Case cases[] = {
        {"", "page"},
        {"example.com", "example-com"},
        {"www.news-site.example", "www-news-site-example"},
        {"[::1]", "1"},
        {"192.168.0.1", "192-168-0-1"},
        {"...", "site"},
        {".a.b-", "a-b"},
        {"é.de", "de"},  // one "-" per character, then trimmed
        {"aé1", "a-1"},
        {std::string(45, 'x') + ".com", std::string(40, 'x')},
        {std::string(39, 'x') + ".com", std::string(39, 'x') + "-"},  // cut after trimming
    };
    for (const auto& c : cases) EXPECT_EQ(native_page_name(c.host), c.name) << c.host;
}

TEST(NativePage, PlanFromInput) {
    // The label is page-, the host's name, a dash and the given time. The title shows the host as
    // parsed, keeping the brackets of an IPv6 host.
    auto plan = plan_native_page("  Example.com/docs ", 1700000000123);
    ASSERT_TRUE(plan.ok()) << plan.error();
    EXPECT_EQ(plan->label, "page-example-com-1700000000123");
    EXPECT_EQ(plan->url, "https://example.com/docs");
    EXPECT_EQ(plan->title, "Corvella Browser - example.com");

    // Input with spaces and no dot becomes a search, so the label names the search host.
    auto search = plan_native_page("what is a webview", 5);
    ASSERT_TRUE(search.ok());
    EXPECT_EQ(search->label, "page-duckduckgo-com-5");
    EXPECT_EQ(search->url, "https://duckduckgo.com/?q=what+is+a+webview");

    auto ipv6 = plan_native_page("https://[::1]:8443/", 7);
    ASSERT_TRUE(ipv6.ok());
    EXPECT_EQ(ipv6->label, "page-1-7");
    EXPECT_EQ(ipv6->title, "Corvella Browser - [::1]");

    // Only the lower-case "https://" prefix counts: another scheme word with a dot gets
    // "https://" in front, and the parser reads the word as the host.
    auto ftp = plan_native_page("ftp://example.com", 9);
    ASSERT_TRUE(ftp.ok());
    EXPECT_EQ(ftp->url, "https://ftp//example.com");
    EXPECT_EQ(ftp->label, "page-ftp-9");

    for (const char* refused : {"http://example.com", "http://a b", "http://127.0.0.1:8080/"}) {
        auto r = plan_native_page(refused, 1);
        ASSERT_FALSE(r.ok()) << refused;
        EXPECT_EQ(r.error(), kNativeOnlyHttps);
    }
    auto broken = plan_native_page("https://exa mple.com", 1);
    ASSERT_FALSE(broken.ok());
    EXPECT_NE(broken.error(), kNativeOnlyHttps);
}

TEST(ExternalLink, OnlyOfficialDownloadPages) {
    struct Case {
        std::string input;
        std::string expected;  // the address handed over, or the refusal
        bool ok;
    };
    // An address passes only with https, the vendor's exact host on any port, and a path of / or
    // one starting with /downloads/. The host is compared case-insensitively, the path
    // case-sensitively.
    const std::string vendor = "https://vantrel.app";
    const Case cases[] = {
        {"https://vantrel.app/", "https://vantrel.app/", true},
        {"https://vantrel.app", "https://vantrel.app/", true},
        {" https://VANTREL.app/downloads/setup.deb?x=1#y ", "https://vantrel.app/downloads/setup.deb?x=1#y", true},
        {"https://vantrel.app:8443/downloads/a", "https://vantrel.app:8443/downloads/a", true},
        {"https://vantrel.app/downloads/", "https://vantrel.app/downloads/", true},
        {"http://vantrel.app/", std::string(kExternalOnlyHttps), false},
        {"file:///downloads/x", std::string(kExternalOnlyHttps), false},
        {"https://www.vantrel.app/", std::string(kExternalOnlyVendorHost), false},
        {"https://vantrel.app.evil.example/downloads/x", std::string(kExternalOnlyVendorHost), false},
        {"https://vantrel.app@evil.example/downloads/x", std::string(kExternalOnlyVendorHost), false},
        {"https://vantrel.app/download", std::string(kExternalOnlyDownloads), false},
        {"https://vantrel.app/downloads", std::string(kExternalOnlyDownloads), false},
        {"https://vantrel.app/Downloads/x", std::string(kExternalOnlyDownloads), false},
        {"https://vantrel.app/account", std::string(kExternalOnlyDownloads), false},
    };
    for (const auto& c : cases) {
        auto got = official_external_address(c.input, vendor);
        ASSERT_EQ(got.ok(), c.ok) << c.input;
        EXPECT_EQ(got.ok() ? *got : got.error(), c.expected) << c.input;
    }
    // Unlike the tab rule, this check adds no missing scheme; the input fails with a non-empty
    // error.
    auto unparsable = official_external_address("vantrel.app/downloads/x", vendor);
    ASSERT_FALSE(unparsable.ok());
    EXPECT_FALSE(unparsable.error().empty());
}

TEST(TabNavigationDecision, BySchemeOfTheAddress) {
    using A = TabNavigation::Action;
    struct Case {
        std::string address;
        A action;
    };
    // http, https and about pass whatever the case of the scheme. Every other scheme, an empty
    // address and one with no scheme are cancelled, including the inspect scheme.
    const Case cases[] = {
        {"http://127.0.0.1:9/", A::Allow},
        {"https://example.com/", A::Allow},
        {"about:blank", A::Allow},
        {"HTTPS://example.com/", A::Allow},
        {"corvella-inspect://open?selector=x", A::Cancel},
        {"mailto:a@example.com", A::Cancel},
        {"file:///etc/passwd", A::Cancel},
        {"javascript:alert(1)", A::Cancel},
        {"data:text/html,hi", A::Cancel},
        {"ftp://example.com/", A::Cancel},
        {"vantrel://app/app.html", A::Cancel},
        {"", A::Cancel},
        {"no-scheme", A::Cancel},
    };
    for (const auto& c : cases) EXPECT_EQ(decide_tab_navigation(c.address).action, c.action) << c.address;
}

TEST(NativePageNavigation, HttpsAndAboutOnly) {
    // Native page windows are stricter than tabs: plain http is cancelled too.
    for (const char* allowed : {"https://example.com/", "about:blank"}) EXPECT_TRUE(native_page_allows(allowed));
    for (const char* cancelled : {"http://example.com/", "file:///x", "corvella-inspect://open", "mailto:x"})
        EXPECT_FALSE(native_page_allows(cancelled)) << cancelled;
}

TEST(PageHost, LowerCasedHostOfTheFirstAddress) {
    // The port is dropped and the host lower-cased; input that does not parse gives an empty host.
    EXPECT_EQ(page_host("https://News.Example.COM:8443/a"), "news.example.com");
    EXPECT_EQ(page_host("http://127.0.0.1:9/"), "127.0.0.1");
    EXPECT_EQ(page_host("not an address"), "");
}

// Inputs past the engine's own address limit are refused (or cut, where the rule never
// fails) before any work on them.
TEST(AddressInput, BoundedBeforeWork) {
    // Ten mebibytes of one letter, and an address longer than the bound: each of the three rules
    // that can fail must refuse both with the length error.
    const std::string huge(10u << 20, 'a');
    const std::string long_address = "https://example.com/?q=" + std::string(kMaxAddressInputBytes, 'x');
    for (const std::string& input : {huge, long_address}) {
        EXPECT_EQ(tab_address(input).error(), "The address is too long.");
        EXPECT_EQ(plan_native_page(input, 1).error(), "The address is too long.");
        EXPECT_EQ(official_external_address(input, "https://vantrel.app").error(), "The address is too long.");
    }
    // search_or_address cannot fail, so it cuts instead. The 4 is the length of /?q=, and letters
    // need no escaping, so the query stays within the bound.
    EXPECT_LE(search_or_address(huge).size(), std::string(duckduckgo_origin()).size() + 4 + kMaxAddressInputBytes);
    // A cut never splits a character.
    const std::string accented = std::string(kMaxAddressInputBytes - 1, 'a') + "\xC3\xA9\xC3\xA9";
    const std::string searched = search_or_address(accented);
    EXPECT_EQ(searched.substr(searched.size() - 3), "aaa");
    // At the bound the rules work as usual.
    const std::string at_bound = "https://example.com/" + std::string(kMaxAddressInputBytes - 20, 'p');
    EXPECT_TRUE(tab_address(at_bound));
}
