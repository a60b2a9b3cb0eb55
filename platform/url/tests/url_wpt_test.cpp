// The Web Platform Tests URL parsing table, every case: input (and base) against
// either failure or the value of each URL API getter.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/url/url.h"

namespace vantrel::url {
namespace {

// Opens the table from the directory that VANTREL_URL_TESTDATA names. Parsing with exceptions
// turned off returns a discarded value for malformed JSON, so the is_array assertion in the test
// fails cleanly instead of throwing.
nlohmann::json load_cases() {
    std::ifstream in(VANTREL_URL_TESTDATA "/urltestdata.json", std::ios::binary);
    EXPECT_TRUE(in) << "cannot open " VANTREL_URL_TESTDATA "/urltestdata.json";
    return nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
}

// Builds the label that SCOPED_TRACE attaches to each failure. It always holds the input and adds
// the base only when the case gives a non-null one.
std::string describe(const nlohmann::json& c) {
    std::ostringstream out;
    out << "input " << nlohmann::json(c["input"]).dump();
    if (!c["base"].is_null()) out << " base " << c["base"].dump();
    return out.str();
}

TEST(UrlWpt, EveryCaseOfUrlTestData) {
    nlohmann::json cases = load_cases();
    ASSERT_TRUE(cases.is_array());
    int total = 0, passed = 0;
    for (const auto& c : cases) {
        if (!c.is_object()) continue;  // the file interleaves comments
        ++total;
        SCOPED_TRACE(describe(c));
        const std::string input = c["input"].get<std::string>();
        std::optional<Url> base;
        if (!c["base"].is_null()) {
            // A base is parsed on its own, without a base. If it fails, the ASSERT ends the whole
            // test rather than this one case.
            auto b = parse(c["base"].get<std::string>());
            ASSERT_TRUE(b.ok()) << b.error();
            base = *b;
        }
        auto got = parse(input, base ? &*base : nullptr);
        bool ok = true;
        // A missing "failure" key counts as false. An expected failure must produce a non-empty
        // error message that ends with a period.
        if (c.value("failure", false)) {
            EXPECT_FALSE(got.ok()) << "parsed as " << got->href();
            ok = !got.ok();
            if (!got.ok()) {
                ASSERT_FALSE(got.error().empty());
                EXPECT_EQ(got.error().back(), '.') << got.error();
            }
        } else {
            EXPECT_TRUE(got.ok()) << got.error();
            if (!got.ok()) continue;
            const Url& u = *got;
            // Pairs each JSON key with the value computed for it. username and password are read
            // as plain fields; the rest come from getters.
            const std::pair<const char*, std::string> fields[] = {
                {"href", u.href()},       {"protocol", u.protocol()}, {"username", u.username},
                {"password", u.password}, {"host", u.host()},         {"hostname", u.hostname()},
                {"port", u.port()},       {"pathname", u.pathname()}, {"search", u.search()},
                {"hash", u.hash()},       {"origin", u.origin()},
            };
            for (const auto& [name, value] : fields) {
                if (!c.contains(name)) continue;  // "origin" is sometimes left out
                EXPECT_EQ(value, c[name].get<std::string>()) << name;
                ok = ok && value == c[name].get<std::string>();
            }
            // Serialising and parsing again gives the same address.
            auto again = parse(u.href());
            // Checks that the serialised href round-trips: parsing it with no base must give a Url
            // equal to the one it came from.
            EXPECT_TRUE(again.ok() && *again == u) << "reparse of " << u.href();
            ok = ok && again.ok() && *again == u;
        }
        // A bool adds 0 or 1. passed therefore counts cases where every check held, and the
        // printed summary still appears when some EXPECTs have failed.
        passed += ok;
    }
    EXPECT_EQ(passed, total);
    std::printf("urltestdata.json: %d/%d cases pass\n", passed, total);
}

}  // namespace
}  // namespace vantrel::url
