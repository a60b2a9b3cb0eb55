/*
 * Tests the builders of JavaScript injected into pages. js_string_literal quotes text, and
 * autofill_script embeds a host, a user name and a password through it. permission_guard_script
 * writes the five switches, and official_extension_script returns a fixed script for known
 * identifiers. The hostile inputs and constant_in check that embedded text reads back unchanged
 * and cannot end the literal or the surrounding script.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "browser/page_scripts.h"

using namespace vantrel;
using namespace vantrel::browser;

namespace {

// The value of `const <name> = <literal>;` in a built script, read back with a JSON reader.
std::string constant_in(const std::string& script, const std::string& name) {
    // Looks for the first `const name = ` in the script; if it is absent, the function returns a
    // marker that no test expects.
    const std::string head = "const " + name + " = ";
    const size_t start = script.find(head);
    if (start == std::string::npos) return "<missing>";
    const size_t from = start + head.size();
    const size_t end = script.find(";\n", from);  // a literal never holds a raw line break
    // The literal is read back with a JSON parser, which works because every escape the builder
    // emits is also valid JSON.
    return nlohmann::json::parse(script.substr(from, end - from)).get<std::string>();
}

// Each input tries to break out of a quoted string or a script tag, using quotes, backslashes,
// line and paragraph separators, control bytes, template syntax or non-ASCII text.
const std::vector<std::string> kHostile = {
    "plain",
    "",
    "quote \" and 'single'",
    "back\\slash\\",
    "line\nbreak\r\ttab",
    "</script><script>alert(1)</script>",
    "sep\u2028arator\u2029end",
    "nul\x01\x1f\x7f",
    "\"; alert(1); \"",
    "` ${x} `",
    "pässwörd 🔑",
    "<!-- -->&amp;",
};

}  // namespace

TEST(JsStringLiteral, EscapesEveryCharacterThatCouldEndTheLiteralOrAScript) {
    struct Case {
        std::string text;
        std::string literal;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"abc", R"("abc")"},
        {"a\"b", R"("a\"b")"},
        {"a\\b", R"("a\\b")"},
        {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
        {"\x01\x1f\x7f", R"("\u0001\u001f\u007f")"},
        {"</script>", R"("\u003c/script\u003e")"},
        {"it's & that", R"("it\u0027s \u0026 that")"},
        {"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
        {"é🔑", "\"é🔑\""},  // other text stays as it is
        {"a\xff"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},  // ill-formed UTF-8 becomes U+FFFD
    };
    for (const auto& c : cases) EXPECT_EQ(js_string_literal(c.text), c.literal) << c.text;
}

TEST(JsStringLiteral, ReadsBackAsTheSameTextAndHoldsNoRawBreakers) {
    for (const auto& text : kHostile) {
        const std::string literal = js_string_literal(text);
        EXPECT_EQ(nlohmann::json::parse(literal).get<std::string>(), text) << literal;
        // No raw angle bracket, line break, separator or single quote may remain anywhere in the
        // literal.
        for (std::string_view raw : {"<", ">", "\n", "\r", "\u2028", "\u2029", "'"})
            EXPECT_EQ(literal.find(raw), std::string::npos) << literal;
    }
}

TEST(AutofillScript, CarriesHostUserNameAndPasswordAsLiterals) {
    for (const auto& text : kHostile) {
        const std::string script = autofill_script("shop.example.com", "user " + text, text);
        EXPECT_EQ(constant_in(script, "host"), "shop.example.com");
        EXPECT_EQ(constant_in(script, "username"), "user " + text);
        EXPECT_EQ(constant_in(script, "password"), text);
    }
}

// The host comparison must come before the first field lookup, and the script must never submit
// the form.
TEST(AutofillScript, ChecksTheHostBeforeTouchingAField) {
    const std::string script = autofill_script("a.example", "u", "p");
    const size_t check = script.find("if (location.hostname !== host) return;");
    ASSERT_NE(check, std::string::npos);
    EXPECT_LT(check, script.find("querySelectorAll"));
    EXPECT_EQ(script.find("submit()"), std::string::npos);
}

TEST(PermissionGuardScript, TakesEachSwitchFromItsOwnMember) {
    const SitePermissions cases[] = {
        {false, false, false, false, false},
        {true, false, true, false, true},
        {false, true, false, true, false},
        {true, true, true, true, true},
    };
    // Writes each switch as the JavaScript word the guard script is expected to contain.
    auto flag = [](bool on) { return on ? std::string("true") : std::string("false"); };
    for (const auto& p : cases) {
        const std::string expected = "const allow = { camera: " + flag(p.camera) +
                                     ", microphone: " + flag(p.microphone) + ", location: " + flag(p.location) +
                                     ", notifications: " + flag(p.notifications) + ", clipboard: " + flag(p.clipboard) +
                                     " };";
        EXPECT_NE(permission_guard_script(p).find(expected), std::string::npos) << expected;
    }
}

TEST(OfficialExtensions, ExactIdentifiersOnly) {
    // Identifiers match exactly: a different case, surrounding spaces, an empty string or an
    // unknown name gives nullopt.
    for (std::string_view id : {"clean", "contrast", "reader"}) EXPECT_TRUE(official_extension_script(id)) << id;
    for (std::string_view id : {"Reader", "CLEAN", "", " clean", "contrast ", "dark"})
        EXPECT_FALSE(official_extension_script(id)) << id;
    EXPECT_NE(official_extension_script("contrast")->find(R"("corvella-contrast-style")"), std::string::npos);
    EXPECT_NE(official_extension_script("reader")->find(R"("corvella-reader-style")"), std::string::npos);
}
