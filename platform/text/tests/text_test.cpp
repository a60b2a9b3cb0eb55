/*
 * Table tests for the text helpers: which code points count as white space and how trimming and
 * splitting treat them, ASCII-only versus full Unicode lower-casing, UTF-8 validation and repair,
 * and counting and cutting by scalar value. Inputs are written as explicit UTF-8 bytes so
 * malformed sequences sit next to valid ones. Most tables also check properties that tie functions
 * together, such as repaired text always being valid, a cut always being a prefix with the
 * expected scalar count, and raw and repaired text counting the same.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::text {
namespace {

// Builds input through append_utf8, so the white-space tests also rely on that encoder for every
// listed code point.
std::string u8(char32_t c) {
    std::string s;
    append_utf8(s, c);
    return s;
}

// Concatenates n copies of piece; n of 0 gives an empty string.
std::string repeat(std::string_view piece, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
}

// --- White space -------------------------------------------------------------------------

TEST(WhiteSpace, EveryMemberOfTheSetIsTrimmed) {
    // This list matches, one by one, the code points is_white_space accepts, including each value
    // from 0x2000 to 0x200A.
    const std::vector<char32_t> members = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                                           0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                                           0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t c : members) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_TRUE(is_white_space(c));
        // One copy before and two after check that trimming loops over repeated characters at both
        // ends while the inner space stays.
        EXPECT_EQ(trim_white_space(u8(c) + "a b" + u8(c) + u8(c)), "a b");
        EXPECT_EQ(trim_white_space(u8(c)), "");
    }
}

TEST(WhiteSpace, NonMembersAreKept) {
    // U+FEFF (byte order mark), U+200B (zero width space), U+180E (Mongolian vowel separator,
    // no longer White_Space), U+200C/D, U+2060 (word joiner), U+001C-001F (information
    // separators), NUL, and neighbours of the ranges.
    const std::vector<char32_t> outsiders = {0xFEFF, 0x200B, 0x180E, 0x200C, 0x200D, 0x2060, 0x1C,   0x1D,
                                             0x1E,   0x1F,   0x00,   0x08,   0x0E,   0x21,   0x84,   0x86,
                                             0x9F,   0xA1,   0x1FFF, 0x202E, 0x2030, 0x205E, 0x2FFF, 0x3001};
    for (char32_t c : outsiders) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_FALSE(is_white_space(c));
        // The outsider sits at both ends, so neither trimming direction may remove it.
        const std::string s = u8(c) + "x" + u8(c);
        EXPECT_EQ(trim_white_space(s), s);
    }
}

TEST(WhiteSpace, TrimTable) {
    struct Case {
        std::string in, out;
    };
    // The last four rows show that trimming removes only complete, well-formed characters: a
    // truncated lead byte or a lone continuation byte ends the trim, even with a space beside it.
    const std::vector<Case> cases = {
        {"", ""},
        {"   ", ""},
        {"abc", "abc"},
        {"\t\r\n abc \r\n", "abc"},
        {"\xC2\xA0\xE3\x80\x80hello world\xE2\x80\xA8", "hello world"},      // NBSP, ideographic space, LS
        {"\xEF\xBB\xBFhello\xEF\xBB\xBF", "\xEF\xBB\xBFhello\xEF\xBB\xBF"},  // BOM stays at both ends
        {" \xEF\xBB\xBF x \xEF\xBB\xBF ", "\xEF\xBB\xBF x \xEF\xBB\xBF"},    // only the spaces go
        {"a\xE2\x80\x83\xE2\x80\x83"
         "b",
         "a\xE2\x80\x83\xE2\x80\x83"
         "b"},                                      // inside stays
        {"\xC3\xA9 ", "\xC3\xA9"},                  // two-byte letter at the end
        {" \xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // four-byte emoji
        {" \x80 ", "\x80"},                         // a stray continuation byte is not white space
        {"\xC2 ", "\xC2"},                          // truncated NBSP lead: kept, space after it trimmed
        {" \xA0", "\xA0"},                          // a bare A0 byte is not NBSP
        {"\xE3\x80", "\xE3\x80"},                   // truncated ideographic space is kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(trim_white_space(c.in), c.out);
    }
}

TEST(WhiteSpace, SplitTable) {
    struct Case {
        std::string in;
        std::vector<std::string> out;
    };
    // Tokens split only at well-formed white space; a byte order mark is not white space, so it
    // stays inside its token.
    const std::vector<Case> cases = {
        {"", {}},
        {" \t ", {}},
        {"0.0.0.0 ads.example", {"0.0.0.0", "ads.example"}},
        {"  a\t\tb \xE3\x80\x80 c  ", {"a", "b", "c"}},
        {"a\xEF\xBB\xBF"
         "b c",
         {"a\xEF\xBB\xBF"
          "b",
          "c"}},
        {"x\xC2\xA0y", {"x", "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(split_white_space(c.in), c.out);
    }
}

// --- Lower-casing ------------------------------------------------------------------------

TEST(AsciiLower, OnlyAtoZChange) {
    struct Case {
        std::string in, out;
    };
    // Only bytes A to Z change, so every byte of a multi-byte or malformed sequence passes through
    // untouched.
    const std::vector<Case> cases = {
        {"", ""},
        {"ABCXYZ abcxyz 019 @[`{", "abcxyz abcxyz 019 @[`{"},
        {"Example.COM", "example.com"},
        {"\xC3\x84RGER", "\xC3\x84rger"},                          // "Ä" stays upper case
        {"\xC4\xB0STANBUL", "\xC4\xB0stanbul"},                    // "İ" stays
        {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCE\xA3\xCE\x91\xCE\xA3"},  // Greek untouched
        {"\xEF\xBC\xA1", "\xEF\xBC\xA1"},                          // fullwidth A untouched
        {"K\xE2\x84\xAA", "k\xE2\x84\xAA"},                        // Kelvin sign untouched
        {"A\xFF"
         "B\x80",
         "a\xFF"
         "b\x80"},  // invalid bytes kept as they are
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ascii_lower(c.in), c.out);
    }
}

TEST(UnicodeLower, FullMappings) {
    struct Case {
        std::string in, out;
    };
    // These rows rely on full, locale-independent mappings: one character can lower to two,
    // context picks the final sigma, and a malformed byte comes back as a replacement character.
    const std::vector<Case> cases = {
        {"", ""},
        {" OpenAI ", " openai "},
        {"OPENAI-Compatible", "openai-compatible"},
        {"\xC3\x84RGER", "\xC3\xA4rger"},                          // Ä -> ä
        {"\xC4\xB0", "i\xCC\x87"},                                 // İ -> i + combining dot
        {"I", "i"},                                                // no Turkish rule
        {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},  // ΣΑΣ -> σας (final sigma)
        {"\xE2\x84\xAA", "k"},                                     // Kelvin sign -> k
        {"\xEF\xBC\xA1\xEF\xBC\xA2", "\xEF\xBD\x81\xEF\xBD\x82"},  // fullwidth AB -> ab
        {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2",       // ПРИВЕТ
         "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},      // привет
        {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},                  // Deseret U+10400 -> U+10428
        {"\xF0\x9F\x98\x80X", "\xF0\x9F\x98\x80x"},                // emoji unchanged
        {"\xC3\x9F", "\xC3\x9F"},                                  // ß stays ß
        {"A\xFF"
         "B",
         "a\xEF\xBF\xBD"
         "b"},  // invalid byte -> U+FFFD
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(unicode_lower(c.in), c.out);
    }
}

// --- UTF-8 --------------------------------------------------------------------------------

TEST(Utf8, ValidationTable) {
    struct Case {
        std::string in;
        bool valid;
    };
    // Valid rows include the edges just below and above the surrogate range and the top code
    // point; invalid rows cover overlong forms, surrogates, values past the top, bytes that never
    // start a character, and truncation.
    const std::vector<Case> cases = {
        {"", true},
        {"plain ascii", true},
        {std::string("nul\0inside", 10), true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xEF\xBB\xBF", true},
        {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
        {"\xED\x9F\xBF", true},       // U+D7FF
        {"\xEE\x80\x80", true},       // U+E000
        {"\x80", false},              // lone continuation
        {"\xC0\xAF", false},          // overlong "/"
        {"\xC1\xBF", false},          // overlong
        {"\xE0\x80\xAF", false},      // overlong
        {"\xF0\x80\x80\xAF", false},  // overlong
        {"\xED\xA0\x80", false},      // surrogate U+D800
        {"\xED\xBF\xBF", false},      // surrogate U+DFFF
        {"\xF4\x90\x80\x80", false},  // U+110000
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
        {"\xC3", false},  // truncated
        {"\xE2\x82", false},
        {"\xF0\x9F\x98", false},
        {"a\xC3"
         "b",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(is_valid_utf8(c.in), c.valid);
        // Repair must give valid UTF-8 for every input, and must leave text that is already valid
        // byte for byte the same.
        EXPECT_EQ(is_valid_utf8(to_valid_utf8(c.in)), true);
        if (c.valid) {
            EXPECT_EQ(to_valid_utf8(c.in), c.in);
        }
    }
}

TEST(Utf8, MaximalSubpartsBecomeOneReplacementEach) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string in, repaired;
        std::size_t count;
    };
    // Each count is the number of valid characters plus maximal subparts, which equals the
    // characters after repair; e.g. the first two bytes of a three-byte sequence followed by a
    // complete one give one replacement plus that character, count 2.
    const std::vector<Case> cases = {
        {"\xF0\x9F\x98", fffd, 1},  // truncated 4-byte: one subpart
        {"\xF0\x9F\x98"
         "a",
         fffd + "a", 2},
        {"\xE2\x82"
         "\xE2\x82\xAC",
         fffd + "\xE2\x82\xAC", 2},
        {"\xC0\xAF", fffd + fffd, 2},             // C0 never starts anything
        {"\xED\xA0\x80", fffd + fffd + fffd, 3},  // surrogate: ED then two strays
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, 4},
        {"\x80\x80", fffd + fffd, 2},
        {"a\xFF"
         "b",
         "a" + fffd + "b", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(to_valid_utf8(c.in), c.repaired);
        EXPECT_EQ(scalar_count(c.in), c.count);
        // Raw and repaired text count the same because each subpart becomes exactly one
        // replacement.
        EXPECT_EQ(scalar_count(c.in), scalar_count(c.repaired));
    }
}

// --- Counting and cutting by scalar value -------------------------------------------------

TEST(ScalarValues, CountTable) {
    struct Case {
        std::string in;
        std::size_t count;
    };
    // Counts are of scalar values, not bytes and not user-visible characters, so a combining mark
    // or a joiner counts separately.
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9t\xC3\xA9", 3},
        {"\xE2\x82\xAC"
         "5",
         2},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80", 2},              // two emoji: 2, not 4 UTF-16 units
        {"e\xCC\x81", 2},                                     // e + combining acute: 2 scalars
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB", 3},  // woman + ZWJ + laptop
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(scalar_count(c.in), c.count);
    }
}

TEST(ScalarValues, CutsAtTitleAndLabelLimits) {
    const std::string e_acute = "\xC3\xA9";        // 2 bytes
    const std::string euro = "\xE2\x82\xAC";       // 3 bytes
    const std::string emoji = "\xF0\x9F\x98\x80";  // 4 bytes, a surrogate pair in UTF-16
    struct Case {
        std::string name;
        std::string in;
        std::size_t limit;
        std::string out;
    };
    // Worked rows: "2-byte at 80" is 81 scalars and keeps 79 letters plus one two-byte character;
    // "mixed 120" repeats a four-scalar piece 40 times, so 120 scalars is 30 pieces; "invalid kept
    // byte for byte" stops after a, b, the FF byte and the C3 byte, each one decode step, with 'c'
    // ending the C3 subpart.
    const std::vector<Case> cases = {
        {"short ascii", "hello", 80, "hello"},
        {"exact 80", repeat("a", 80), 80, repeat("a", 80)},
        {"81 ascii", repeat("a", 81), 80, repeat("a", 80)},
        {"2-byte at 80", repeat("a", 79) + e_acute + e_acute, 80, repeat("a", 79) + e_acute},
        {"4-byte straddling 80", repeat("a", 79) + emoji + "z", 80, repeat("a", 79) + emoji},
        {"all 4-byte 120", repeat(emoji, 130), 120, repeat(emoji, 120)},
        {"mixed 120", repeat("a" + e_acute + euro + emoji, 40), 120, repeat("a" + e_acute + euro + emoji, 30)},
        {"3-byte 120", repeat(euro, 121), 120, repeat(euro, 120)},
        {"zero", "abc", 0, ""},
        {"empty", "", 120, ""},
        {"invalid kept byte for byte",
         "ab\xFF\xC3"
         "cd",
         4, "ab\xFF\xC3"},
        {"truncated tail kept whole", repeat("a", 79) + "\xF0\x9F\x98", 80, repeat("a", 79) + "\xF0\x9F\x98"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string cut = cut_scalar_values(c.in, c.limit);
        EXPECT_EQ(cut, c.out);
        // The cut keeps min(limit, count) scalars, counted the same way scalar_count counts.
        EXPECT_EQ(scalar_count(cut), std::min(c.limit, scalar_count(c.in)));
        EXPECT_EQ(c.in.compare(0, cut.size(), cut), 0);  // always a prefix
        // Validity of the cut is required only for valid input; for malformed input the malformed
        // bytes are kept as they are.
        if (is_valid_utf8(c.in)) {
            EXPECT_TRUE(is_valid_utf8(cut));
        }
    }
}

TEST(ScalarValues, EveryCutOfValidTextIsValid) {
    // Mixes one-, two-, three- and four-byte sequences, so some cut ends after each sequence
    // length.
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xEF\xBB\xBF\xCE\xA3";
    const std::size_t total = scalar_count(text);
    ASSERT_EQ(total, 7u);
    // Going to total + 1 also checks a limit above the scalar count, which must return the whole
    // text.
    for (std::size_t n = 0; n <= total + 1; ++n) {
        SCOPED_TRACE(n);
        const std::string cut = cut_scalar_values(text, n);
        EXPECT_TRUE(is_valid_utf8(cut));
        EXPECT_EQ(scalar_count(cut), std::min(n, total));
    }
}

TEST(Decode, Positions) {
    const std::string s = "a\xC3\xA9\xF0\x9F\x98\x80";
    // Positions 0, 1 and 3 start characters of one, two and four bytes.
    EXPECT_EQ(decode_utf8(s, 0).scalar, U'a');
    EXPECT_EQ(decode_utf8(s, 1).scalar, U'\u00E9');
    EXPECT_EQ(decode_utf8(s, 1).length, 2u);
    EXPECT_EQ(decode_utf8(s, 3).scalar, U'\U0001F600');
    EXPECT_EQ(decode_utf8(s, 3).length, 4u);
    // Position 4 is a continuation byte, which cannot start a character, so only that byte is
    // consumed; at the end of the string the length is 0, which is what stops the callers' loops.
    EXPECT_FALSE(decode_utf8(s, 4).valid);  // middle of the emoji
    EXPECT_EQ(decode_utf8(s, 4).length, 1u);
    EXPECT_EQ(decode_utf8(s, s.size()).length, 0u);
}

}  // namespace
}  // namespace vantrel::text
