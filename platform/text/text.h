#pragma once
// Text rules shared by every command. Each rule is its own helper and they are never mixed:
//
//   trim_white_space / split_white_space   the Unicode White_Space set (not U+FEFF)
//   ascii_lower                             A-Z only, every other byte unchanged
//   unicode_lower                           full Unicode lower-casing (language-neutral)
//   scalar_count / cut_scalar_values        lengths in Unicode scalar values, never UTF-16 units
//   is_valid_utf8 / to_valid_utf8           validation and lossy repair
//
// All strings are UTF-8 byte strings. Invalid UTF-8 is handled the same way everywhere: the
// input is split into "maximal ill-formed subparts" (the Unicode recommendation also used by
// ICU and web browsers), and each such subpart counts as one unit, as if it were one U+FFFD.
//   * scalar_count counts each ill-formed subpart as one.
//   * cut_scalar_values keeps ill-formed subparts byte for byte (the result is always a
//     prefix of the input and never ends inside a well-formed character), so
//     scalar_count(cut_scalar_values(s, n)) == min(n, scalar_count(s)).
//   * trim_white_space never treats an ill-formed subpart as white space, so trimming stops
//     there and the bytes are kept.
//   * ascii_lower leaves every byte outside A-Z untouched, ill-formed or not.
//   * unicode_lower and to_valid_utf8 replace each ill-formed subpart by U+FFFD; their result
//     is always valid UTF-8.
// Callers that need valid text out of a cut should validate or repair first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::text {

// One step of UTF-8 decoding at a byte position.
struct Decoded {
    char32_t scalar = 0;     // the scalar value; U+FFFD when !valid
    std::size_t length = 0;  // bytes consumed, 1 to 4 (0 only at or past the end)
    bool valid = false;      // false for a maximal ill-formed subpart
};

// Decodes the character (or ill-formed subpart) that starts at byte `pos` of `s`.
Decoded decode_utf8(std::string_view s, std::size_t pos);

// Appends the UTF-8 form of a scalar value; surrogates and values above U+10FFFF append U+FFFD.
void append_utf8(std::string& out, char32_t scalar);

// True for the code points with the Unicode White_Space property: U+0009-000D, U+0020,
// U+0085, U+00A0, U+1680, U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000.
// U+FEFF (byte order mark, zero width no-break space) is not white space.
bool is_white_space(char32_t c);

// Removes White_Space characters from both ends.
std::string trim_white_space(std::string_view s);

// Trims, then splits at runs of White_Space; no empty tokens.
std::vector<std::string> split_white_space(std::string_view s);

// Lower-cases the ASCII letters A-Z; every other byte (including "Ä") is unchanged.
std::string ascii_lower(std::string_view s);

// Full Unicode lower-casing with the language-neutral (root) rules, including the
// multi-character mappings and the final-sigma rule ("ΣΑΣ" -> "σας", "İ" -> "i̇").
// Ill-formed subparts become U+FFFD. Only if ICU itself fails (out of memory, or an input
// beyond 256 MiB) is the result empty.
std::string unicode_lower(std::string_view s);

// True when `s` is well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view s);

// Replaces each maximal ill-formed subpart by U+FFFD; valid input comes back unchanged.
std::string to_valid_utf8(std::string_view s);

// Number of Unicode scalar values (ill-formed subparts count one each).
std::size_t scalar_count(std::string_view s);

// The first `max_scalars` scalar values of `s` (all of `s` when it is shorter).
std::string cut_scalar_values(std::string_view s, std::size_t max_scalars);

}  // namespace vantrel::text
