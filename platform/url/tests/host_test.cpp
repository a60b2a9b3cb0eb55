// Host parsing beyond the shared URL table: the numeric IPv4 forms, IPv6
// compression, and domain to ASCII as browsers do it (UTS #46 without the hyphen,
// length and STD3 checks; Bidi and joiner checks on).
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <nlohmann/json.hpp>

#include "platform/text/text.h"
#include "platform/url/url.h"

namespace vantrel::url {
namespace {

struct HostCase {
    const char* input;
    bool opaque;
    const char* expected;  // serialised host, or nullptr for failure
    HostKind kind;
};

template <std::size_t N>
void check_table(const HostCase (&cases)[N]) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.input) + (c.opaque ? " (opaque)" : ""));
        auto got = parse_host(c.input, c.opaque);
        if (!c.expected) {
            EXPECT_FALSE(got.ok()) << got->serialize();
            if (!got.ok()) {
                EXPECT_EQ(got.error().back(), '.') << got.error();
            }
            continue;
        }
        ASSERT_TRUE(got.ok()) << got.error();
        EXPECT_EQ(got->serialize(), c.expected);
        EXPECT_EQ(got->kind, c.kind);
    }
}

TEST(Host, ParseTable) {
    using K = HostKind;
    const HostCase cases[] = {
        // IPv4: every part form, the last part filling the remaining bytes.
        {"192.168.0.1", false, "192.168.0.1", K::IPv4},
        {"0x7f.1", false, "127.0.0.1", K::IPv4},
        {"0300.0250.0.01", false, "192.168.0.1", K::IPv4},
        {"0xC0.0xA8.0x0.0x1", false, "192.168.0.1", K::IPv4},
        {"3232235521", false, "192.168.0.1", K::IPv4},
        {"1.65535", false, "1.0.255.255", K::IPv4},
        {"4294967295", false, "255.255.255.255", K::IPv4},
        {"1.2.3.4.", false, "1.2.3.4", K::IPv4},
        {"0x", false, "0.0.0.0", K::IPv4},
        {"4294967296", false, nullptr, K::Null},
        {"1.2.3.256", false, nullptr, K::Null},
        {"256.1.1", false, nullptr, K::Null},
        {"1.2.3.4.5", false, nullptr, K::Null},
        {"09", false, nullptr, K::Null},
        {"foo.0x", false, nullptr, K::Null},
        {"example.09", false, nullptr, K::Null},
        {"1.2.x", false, "1.2.x", K::Domain},
        // IPv6: the first longest run of zeros is compressed, single zeros are not.
        {"[::]", false, "[::]", K::IPv6},
        {"[0:0:0:0:0:0:0:1]", false, "[::1]", K::IPv6},
        {"[1:0:0:2:0:0:0:3]", false, "[1:0:0:2::3]", K::IPv6},
        {"[1:0:0:2:0:0:3:4]", false, "[1::2:0:0:3:4]", K::IPv6},
        {"[1:0:2:3:4:5:6:7]", false, "[1:0:2:3:4:5:6:7]", K::IPv6},
        {"[1::]", false, "[1::]", K::IPv6},
        {"[ABCD:EF01::]", false, "[abcd:ef01::]", K::IPv6},
        {"[::ffff:192.168.0.1]", false, "[::ffff:c0a8:1]", K::IPv6},
        {"[::ffff:192.168.0.1]", true, "[::ffff:c0a8:1]", K::IPv6},
        {"[1::2::3]", false, nullptr, K::Null},
        {"[1:2:3:4:5:6:7:8:9]", false, nullptr, K::Null},
        {"[1:2:3:4:5:6:7]", false, nullptr, K::Null},
        {"[::1.2.3]", false, nullptr, K::Null},
        {"[::1.2.3.04]", false, nullptr, K::Null},
        {"[::1", false, nullptr, K::Null},
        {"[12345::]", false, nullptr, K::Null},
        // Domains: lower-cased, percent-decoded, mapped and Punycode-encoded.
        {"EXAMPLE.com", false, "example.com", K::Domain},
        {"ex%41mple.com", false, "example.com", K::Domain},
        {"-x-.example", false, "-x-.example", K::Domain},
        {"\xEF\xBD\x85\xEF\xBD\x98.\xEF\xBD\x83\xEF\xBD\x8F\xEF\xBD\x8D", false, "ex.com", K::Domain},
        {"www.foo\xE3\x80\x82"
         "bar.com",
         false, "www.foo.bar.com", K::Domain},
        {"fa\xC3\x9F.example", false, "xn--fa-hia.example", K::Domain},
        {"XN--FA-HIA.example", false, "xn--fa-hia.example", K::Domain},
        {"M\xC3\xBCnchen.de", false, "xn--mnchen-3ya.de", K::Domain},
        {"a\xC2\xAD"
         "b.example",
         false, "ab.example", K::Domain},
        // Hyphens at the ends or in the third and fourth place are allowed.
        {"\xC3\xA9-.example", false, "xn----9fa.example", K::Domain},
        {"-\xC3\xA9.example", false, "xn----bga.example", K::Domain},
        {"ab--\xC3\xA9.example", false, "xn--ab---epa.example", K::Domain},
        {"xn----9fa.example", false, "xn----9fa.example", K::Domain},
        {"\xEF\xBC\xA1-.\xC3\xA9", false, "a-.xn--9ca", K::Domain},
        // Symbols and punctuation that IDNA2008 leaves out but UTS #46 keeps.
        {"\xE2\x98\x83.example", false, "xn--n3h.example", K::Domain},
        {"xn--n3h.EXAMPLE", false, "xn--n3h.example", K::Domain},
        {"\xF0\x9F\x92\xA9.com", false, "xn--ls8h.com", K::Domain},
        {"\xE2\x84\x83.com", false, "xn--c-0ca.com", K::Domain},
        {"a\xE2\x98\x83-.example", false, "xn--a--fsx.example", K::Domain},
        {"\xEF\xBF\xBD.com", false, nullptr, K::Null},
        // Failures: nothing left, broken Punycode, forbidden or disallowed points.
        {"\xC2\xAD", false, nullptr, K::Null},
        {"xn--", false, nullptr, K::Null},
        {"xn--a.example", false, nullptr, K::Null},
        {"a<b", false, nullptr, K::Null},
        {"a%3Cb", false, nullptr, K::Null},
        {"%", false, nullptr, K::Null},
        {"a%00b", false, nullptr, K::Null},
        {"a\xE2\x80\x8D"
         "b.example",
         false, nullptr, K::Null},
        {"\xEF\xB7\x90zyx.com", false, nullptr, K::Null},
        {"\xEF\xBC\x85\xEF\xBC\x94\xEF\xBC\x91.com", false, nullptr, K::Null},
        // Opaque hosts keep their case and percent-encode what is not ASCII.
        {"ExAmple", true, "ExAmple", K::Opaque},
        {"\xC3\xB1", true, "%C3%B1", K::Opaque},
        {"a%zz", true, "a%zz", K::Opaque},
        {"a b", true, nullptr, K::Null},
        {"a^b", true, nullptr, K::Null},
    };
    check_table(cases);
}

TEST(Host, DomainToAsciiFollowsUts46) {
    using K = HostKind;
    const HostCase cases[] = {
        // Mapped to text holding a full stop: refused, never split into new labels.
        {"\xE3\x8F\x82.com", false, nullptr, K::Null},  // U+33C2 SQUARE AM
        {"\xE2\x92\x88.com", false, nullptr, K::Null},  // U+2488 DIGIT ONE FULL STOP
        // Full-width hyphen maps to "-", which may lead a label.
        {"\xEF\xBC\x8Dx.com", false, "-x.com", K::Domain},
        // Hangul jamo and the Arabic tatweel are valid on their own.
        {"\xE1\x84\x80.com", false, "xn--ypd.com", K::Domain},  // U+1100
        {"\xD9\x80", false, "xn--chb", K::Domain},              // U+0640
        // A trailing dot stays: it is part of the name as the engine sends it.
        {"Example.COM.", false, "example.com.", K::Domain},
    };
    check_table(cases);
}

// The Web Platform Tests ToASCII table, read through the whole URL parser as the
// suite does it: "https://" + input + "/x". One case follows a later revision of the
// Bidi rule than the ICU the program is built with (72): a label of digits before a
// right-to-left label. ICU refuses it; the table accepts it. It is listed so that a newer
// ICU shows up here.
TEST(Host, EveryCaseOfToAsciiData) {
    const std::set<std::string> refused_by_icu72 = {"1.\u064A"};
    std::ifstream in(VANTREL_URL_TESTDATA "/toascii.json", std::ios::binary);
    ASSERT_TRUE(in);
    const auto cases = nlohmann::json::parse(in);
    int total = 0, passed = 0, known = 0;
    for (const auto& c : cases) {
        if (!c.is_object()) continue;
        ++total;
        const std::string input = c["input"].get<std::string>();
        SCOPED_TRACE(input);
        auto got = parse("https://" + input + "/x");
        if (refused_by_icu72.count(input)) {
            EXPECT_FALSE(got.ok()) << "ICU now accepts " << got->href() << ": drop it from the list";
            known += !got.ok();
            continue;
        }
        if (c["output"].is_null()) {
            EXPECT_FALSE(got.ok()) << got->href();
            passed += !got.ok();
        } else {
            const std::string expected = c["output"].get<std::string>();
            EXPECT_TRUE(got.ok()) << got.error();
            if (!got.ok()) continue;
            EXPECT_EQ(got->hostname(), expected);
            passed += got->hostname() == expected;
        }
    }
    EXPECT_EQ(passed + known, total);
    std::printf("toascii.json: %d/%d cases pass, %d refused by ICU 72 as listed\n", passed, total, known);
}

// Whatever the parser accepts it can read back: every one-character host, through
// serialisation and a second parse, gives the same address.
TEST(Host, EveryOneCharacterHostSurvivesARoundTrip) {
    int accepted = 0;
    for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string host;
        text::append_utf8(host, c);
        auto first = parse("https://" + host + ".com/");
        if (!first) continue;
        ++accepted;
        auto again = parse(first->href());
        ASSERT_TRUE(again.ok()) << "U+" << std::hex << std::uint32_t(c) << " gave " << first->href() << ": "
                                << again.error();
        ASSERT_EQ(again->href(), first->href());
    }
    EXPECT_GT(accepted, 100'000);
}

}  // namespace
}  // namespace vantrel::url
