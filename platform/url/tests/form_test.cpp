// application/x-www-form-urlencoded: decoding rules, encoding rules, and round
// trips through both with text outside ASCII.
#include <gtest/gtest.h>

#include "platform/url/url.h"

namespace vantrel::url::form {
namespace {

TEST(Form, ParseTable) {
    struct Case {
        const char* input;
        Pairs expected;
    };
    // Invalid bytes, raw or percent-encoded, come back as U+FFFD while an unusable '%' stays as
    // text; "%E2%82" is one ill-formed subpart and so one U+FFFD.
    const Case cases[] = {
        {"", {}},
        {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
        {"&&a=1&&", {{"a", "1"}}},
        {"a", {{"a", ""}}},
        {"=v", {{"", "v"}}},
        {"a=b=c", {{"a", "b=c"}}},
        {"q=x+y%2Bz", {{"q", "x y+z"}}},
        {"%E2%82%AC=%C3%A9t%C3%A9", {{"\u20AC", "\u00E9t\u00E9"}}},
        {"bad=%zz%4", {{"bad", "%zz%4"}}},
        {"cut=%E2%82", {{"cut", "\uFFFD"}}},
        {"raw=\xFF", {{"raw", "\uFFFD"}}},
        {"selector=div%20%3E%20a&selector=other", {{"selector", "div > a"}, {"selector", "other"}}},
        {"dup=1&dup=2", {{"dup", "1"}, {"dup", "2"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(c.input), c.expected) << c.input;
    }
}

TEST(Form, EncodeTable) {
    // Only letters, digits and "*-._" pass unchanged; "\xFF" is repaired to U+FFFD first, so it
    // encodes as that character's three UTF-8 bytes.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"azAZ09*-._", "azAZ09*-._"},
        {"a b", "a+b"},
        {"a+b", "a%2Bb"},
        {"!'()~", "%21%27%28%29%7E"},
        {"&=%#?/", "%26%3D%25%23%3F%2F"},
        {"\u00E9t\u00E9", "%C3%A9t%C3%A9"},
        {"\U0001F600", "%F0%9F%98%80"},
        {"\n\t", "%0A%09"},
        {"\xFF", "%EF%BF%BD"},
    };
    for (const auto& [text, encoded] : cases) EXPECT_EQ(encode(text), encoded) << text;
    // Pairs are joined by '&' in order, spaces become '+' and non-ASCII text is written as its
    // percent-encoded UTF-8 bytes.
    EXPECT_EQ(serialize({{"q", "caf\u00E9 cr\u00E8me"}, {"lang", "fr"}}), "q=caf%C3%A9+cr%C3%A8me&lang=fr");
}

TEST(Form, RoundTripsNonAsciiText) {
    // The samples push '=', '&', '%', '+', NUL, control bytes and an empty pair through serialize,
    // so parse must undo every escape exactly.
    const Pairs samples[] = {
        {{"q", "caf\u00E9 cr\u00E8me br\u00FBl\u00E9e"}},
        {{"\u540D\u524D", "\u6771\u4EAC \u30BF\u30EF\u30FC"}, {"emoji", "\U0001F600+\U0001F44D"}},
        {{"mix", "a=b&c=d %41 + \u00A0\u2028"}, {"", ""}, {"rtl", "\u05E9\u05DC\u05D5\u05DD"}},
        {{"ctrl", std::string("\x01\x7F", 2)}, {"nul", std::string("a\0b", 3)}},
    };
    for (const auto& pairs : samples) {
        std::string text = serialize(pairs);
        // Serialised text must be pure ASCII with no space, which holds because spaces become '+'
        // and every other byte outside the kept set is percent-encoded.
        for (char c : text) {
            EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80 && c != ' ') << text;
        }
        EXPECT_EQ(parse(text), pairs) << text;
    }
    // And through a URL's query: what the parser stores decodes to the same pairs.
    const Pairs pairs = {{"q", "\u00FCber \u00E9t\u00E9"}, {"x", "1&2"}};
    // The serialised query holds only letters, digits and "*-._+%&=", none of which is in the
    // Query encode set.
    auto u = vantrel::url::parse("https://example.com/search?" + serialize(pairs));
    ASSERT_TRUE(u.ok()) << u.error();
    EXPECT_EQ(parse(*u->query), pairs);
}

}  // namespace
}  // namespace vantrel::url::form
