/*
 * Decodes, checks, repairs, trims, splits, lower-cases, counts and cuts UTF-8 text with one
 * decoder, decode_utf8, which reads one well-formed character or one maximal ill-formed subpart at
 * a time. Every other function steps by the length it returns, so each ill-formed subpart is
 * treated alike: one replacement character in to_valid_utf8 and unicode_lower, one unit in
 * scalar_count and cut_scalar_values, and a non-space run in trimming and splitting. Full
 * lower-casing goes through ICU on UTF-16 and back.
 */
#include "platform/text/text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <limits>

namespace vantrel::text {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Inclusive byte range test.
bool in(unsigned char b, unsigned char lo, unsigned char hi) { return b >= lo && b <= hi; }

// Byte ranges of well-formed UTF-8, by lead byte: the allowed range of the second byte
// (later bytes are always 80..BF) and the total length.
struct Lead {
    // Bytes in the whole sequence; 0 marks a byte that cannot start one, 1 an ASCII byte.
    std::size_t length;
    unsigned char lo;
    unsigned char hi;
};

Lead lead_of(unsigned char b) {
    if (b < 0x80) return {1, 0, 0};
    if (in(b, 0xC2, 0xDF)) return {2, 0x80, 0xBF};
    // E0 narrows its second byte to A0..BF so no three-byte form can encode a value below U+0800.
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if (in(b, 0xE1, 0xEC) || in(b, 0xEE, 0xEF)) return {3, 0x80, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};  // no surrogates
    if (b == 0xF0) return {4, 0x90, 0xBF};  // no overlongs
    if (in(b, 0xF1, 0xF3)) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    return {0, 0, 0};                       // 80..C1, F5..FF never start a character
}

}  // namespace

// Returns the scalar, the bytes consumed and whether they formed a character, with U+FFFD on every
// failure. The length is 0 only at or past the end and at least 1 otherwise, so callers that add
// it always advance.
Decoded decode_utf8(std::string_view s, std::size_t pos) {
    if (pos >= s.size()) return {kReplacement, 0, false};
    const auto b0 = static_cast<unsigned char>(s[pos]);
    const Lead lead = lead_of(b0);
    if (lead.length == 1) return {b0, 1, true};
    if (lead.length == 0) return {kReplacement, 1, false};

    // Keeps the lead byte's payload bits (5, 4 or 3) for 2-, 3- or 4-byte forms; each continuation
    // adds 6 bits. E.g. C3 A9: 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
    char32_t value = b0 & (lead.length == 2 ? 0x1F : lead.length == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < lead.length; ++i) {
        // Running out of input after i bytes makes those i bytes one subpart, so a truncated tail
        // is a single invalid unit.
        if (pos + i >= s.size()) return {kReplacement, i, false};
        const auto b = static_cast<unsigned char>(s[pos + i]);
        // Only the second byte has a lead-specific range, and that range alone excludes overlongs,
        // surrogates and values above U+10FFFF, so later bytes need only be continuation bytes.
        const bool ok = i == 1 ? in(b, lead.lo, lead.hi) : in(b, 0x80, 0xBF);
        if (!ok) return {kReplacement, i, false};  // the maximal subpart ends before b
        value = (value << 6) | (b & 0x3F);
    }
    return {value, lead.length, true};
}

void append_utf8(std::string& out, char32_t c) {
    // Surrogates and values above U+10FFFF are written as U+FFFD, so the output is always
    // well-formed UTF-8.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The cases match the code points listed in the white-space tests; 0x2000 to 0x200A is handled as
// a range in default.
bool is_white_space(char32_t c) {
    switch (c) {
        case 0x0009:
        case 0x000A:
        case 0x000B:
        case 0x000C:
        case 0x000D:
        case 0x0020:
        case 0x0085:
        case 0x00A0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000: return true;
        default: return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// Byte length of the White_Space character that ends just before `end` and starts at or
// after `begin`, or 0.
std::size_t white_space_before(std::string_view s, std::size_t begin, std::size_t end) {
    // Steps back over at most three continuation bytes without passing begin, then decodes
    // forward; the result counts only if that decode is valid and ends exactly at end. For " \xA0"
    // after the leading space is trimmed, begin and start are 1, the lone A0 decodes as invalid,
    // and 0 is returned.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const Decoded d = decode_utf8(s, start);
    return d.valid && start + d.length == end && is_white_space(d.scalar) ? d.length : 0;
}

}  // namespace

// Leading white space is consumed forwards and trailing white space backwards without crossing
// begin, so all-space input ends with begin equal to end and returns empty.
std::string trim_white_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const Decoded d = decode_utf8(s, begin);
        if (!d.valid || !is_white_space(d.scalar)) break;
        begin += d.length;
    }
    std::size_t end = s.size();
    // end > begin also keeps end at 1 or more for the end - 1 in white_space_before.
    while (end > begin) {
        const std::size_t len = white_space_before(s, begin, end);
        if (len == 0) break;
        end -= len;
    }
    return std::string(s.substr(begin, end - begin));
}

std::vector<std::string> split_white_space(std::string_view s) {
    std::vector<std::string> tokens;
    std::size_t pos = 0;
    // npos marks being between tokens; a token starts at the first non-space position and ends at
    // the next well-formed white-space character.
    std::size_t token_start = std::string_view::npos;
    while (pos < s.size()) {
        const Decoded d = decode_utf8(s, pos);
        // Ill-formed bytes count as non-space, so they stay inside a token.
        const bool space = d.valid && is_white_space(d.scalar);
        if (space && token_start != std::string_view::npos) {
            tokens.emplace_back(s.substr(token_start, pos - token_start));
            token_start = std::string_view::npos;
        } else if (!space && token_start == std::string_view::npos) {
            token_start = pos;
        }
        pos += d.length;
    }
    // Emits the token still open at the end; empty or all-space input yields no tokens.
    if (token_start != std::string_view::npos) tokens.emplace_back(s.substr(token_start));
    return tokens;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        // Works per byte; every byte of a multi-byte sequence is 0x80 or above, so only ASCII
        // letters change.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string unicode_lower(std::string_view s) {
    // Inputs over 256 MiB return empty; the cap also keeps the UTF-16 lengths within the int32_t
    // that ICU takes.
    constexpr std::size_t kMaxInput = std::size_t{256} << 20;
    if (s.size() > kMaxInput) return {};

    // UTF-8 -> UTF-16 with our own decoder, so ill-formed input maps to U+FFFD the same way
    // as everywhere else in this file.
    std::u16string src;
    src.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        const Decoded d = decode_utf8(s, pos);
        pos += d.length;
        if (d.scalar >= 0x10000) {
            // 0xD7C0 + (c >> 10) equals 0xD800 + ((c - 0x10000) >> 10). For U+1F600, 0x1F600 >> 10
            // is 0x7D, giving 0xD83D, and the low unit is 0xDC00 | 0x200 = 0xDE00.
            src.push_back(static_cast<char16_t>(0xD7C0 + (d.scalar >> 10)));
            src.push_back(static_cast<char16_t>(0xDC00 | (d.scalar & 0x3FF)));
        } else {
            src.push_back(static_cast<char16_t>(d.scalar));
        }
    }
    if (src.empty()) return {};

    // Lower-casing can lengthen the text (İ -> i + U+0307); ICU reports the size it needs.
    const auto src_len = static_cast<int32_t>(src.size());
    // Sixteen spare units absorb modest growth from one-to-many mappings; if ICU needs more it
    // reports the size and the call is repeated with an exact buffer.
    std::u16string lowered(src.size() + 16, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    // The empty locale selects ICU's root mappings, so no language-specific rule such as the
    // Turkish one applies.
    int32_t len = u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()),
                               reinterpret_cast<const UChar*>(src.data()), src_len, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        lowered.assign(static_cast<std::size_t>(len), u'\0');
        status = U_ZERO_ERROR;
        len = u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()),
                           reinterpret_cast<const UChar*>(src.data()), src_len, "", &status);
    }
    // Any other ICU failure also returns an empty string, the same result as empty input.
    if (U_FAILURE(status)) return {};
    lowered.resize(static_cast<std::size_t>(len));

    std::string out;
    out.reserve(lowered.size() + lowered.size() / 2);
    for (std::size_t i = 0; i < lowered.size(); ++i) {
        char32_t c = lowered[i];
        // Rejoins surrogate pairs from ICU; a surrogate left unpaired goes to append_utf8 as is
        // and becomes U+FFFD.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < lowered.size() && lowered[i + 1] >= 0xDC00 &&
            lowered[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (lowered[i + 1] - 0xDC00);
            ++i;
        }
        append_utf8(out, c);
    }
    return out;
}

bool is_valid_utf8(std::string_view s) {
    for (std::size_t pos = 0; pos < s.size();) {
        const Decoded d = decode_utf8(s, pos);
        if (!d.valid) return false;
        pos += d.length;
    }
    return true;
}

std::string to_valid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) {
        const Decoded d = decode_utf8(s, pos);
        if (d.valid) {
            out.append(s.substr(pos, d.length));
        } else {
            // One U+FFFD replaces each ill-formed subpart, whatever its length from 1 to 3 bytes.
            append_utf8(out, kReplacement);
        }
        pos += d.length;
    }
    return out;
}

std::size_t scalar_count(std::string_view s) {
    std::size_t count = 0;
    // Counts decode steps, so an ill-formed subpart counts as one scalar, the same as its
    // replacement in to_valid_utf8.
    for (std::size_t pos = 0; pos < s.size(); ++count) pos += decode_utf8(s, pos).length;
    return count;
}

std::string cut_scalar_values(std::string_view s, std::size_t max_scalars) {
    std::size_t pos = 0;
    // Stops after max_scalars decode steps or at the end; a cut never splits a step, so valid
    // input gives a valid prefix and a truncated tail is kept or dropped whole.
    for (std::size_t n = 0; n < max_scalars && pos < s.size(); ++n) pos += decode_utf8(s, pos).length;
    return std::string(s.substr(0, pos));
}

}  // namespace vantrel::text
