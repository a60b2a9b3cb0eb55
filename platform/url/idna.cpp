// Domain to ASCII: UTS #46 ToASCII through libidn2, adjusted to the options the
// URL standard asks for.
//
// libidn2 implements UTS #46 processing on top of IDNA2008 and always applies
// two checks that browsers switch off: CheckHyphens (no "-" at either end of a
// label, none in the third and fourth position) and VerifyDnsLength (labels of at
// most 63 bytes, names of at most 253). Addresses such as "http://é-.example" are
// therefore valid to us but refused by libidn2.
//
// libidn2 also refuses every code point IDNA2008 leaves out, while UTS #46 keeps
// the symbols and punctuation among them valid (its "NV8" set): browsers accept
// "http://\u2603.example" as "xn--n3h.example". libidn2 answers "disallowed" for those.
//
// When libidn2 refuses a name for one of those reasons, the name is rebuilt here
// label by label: hyphens and such symbols are taken as they are, each run between
// them goes through libidn2 for mapping and validation, and the label is
// Punycode-encoded again by our own encoder. Bidi and joiner rules are then checked
// per run rather than per label, which only matters for labels mixing scripts with
// symbols.
#include "platform/text/text.h"
#include <idn2.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include <cstdlib>
#include <memory>

#include "platform/url/detail.h"

namespace vantrel::url {
namespace {

using detail::ascii_lower;

// --- Punycode (RFC 3492) -----------------------------------------------------

constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700,
                        kInitialBias = 72, kInitialN = 128;

std::uint32_t adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

char encode_digit(std::uint32_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + d - 26); }

std::optional<std::string> punycode_encode(const std::u32string& input) {
    std::string out;
    for (char32_t c : input) {
        if (c < 0x80) out.push_back(static_cast<char>(c));
    }
    std::uint32_t h = static_cast<std::uint32_t>(out.size()), b = h;
    if (b > 0) out.push_back('-');
    std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
    while (h < input.size()) {
        std::uint32_t m = UINT32_MAX;
        for (char32_t c : input) {
            if (c >= n && c < m) m = c;
        }
        if (m - n > (UINT32_MAX - delta) / (h + 1)) return std::nullopt;
        delta += (m - n) * (h + 1);
        n = m;
        for (char32_t c : input) {
            if (c < n && ++delta == 0) return std::nullopt;
            if (c == n) {
                std::uint32_t q = delta;
                for (std::uint32_t k = kBase;; k += kBase) {
                    std::uint32_t t = k <= bias ? kTMin : (k >= bias + kTMax ? kTMax : k - bias);
                    if (q < t) break;
                    out.push_back(encode_digit(t + (q - t) % (kBase - t)));
                    q = (q - t) / (kBase - t);
                }
                out.push_back(encode_digit(q));
                bias = adapt(delta, h + 1, h == b);
                delta = 0;
                ++h;
            }
        }
        ++delta;
        ++n;
    }
    return out;
}

// Each invalid sequence reads as U+FFFD, as the Encoding standard decodes it.
std::u32string utf8_to_u32(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto d = text::decode_utf8(s, i);
        out.push_back(d.scalar);
        i += d.length;
    }
    return out;
}

using text::append_utf8;

// Symbols, punctuation and the number forms IDNA2008 excludes by category; U+FFFC
// and U+FFFD are excluded by UTS #46 as well.
bool is_uts46_symbol_category(char32_t c) {
    if (c < 0x80 || c == 0xFFFC || c == 0xFFFD) return false;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_MATH_SYMBOL: case U_CURRENCY_SYMBOL: case U_MODIFIER_SYMBOL: case U_OTHER_SYMBOL:
        case U_CONNECTOR_PUNCTUATION: case U_DASH_PUNCTUATION: case U_START_PUNCTUATION:
        case U_END_PUNCTUATION: case U_INITIAL_PUNCTUATION: case U_FINAL_PUNCTUATION:
        case U_OTHER_PUNCTUATION: case U_OTHER_NUMBER: case U_LETTER_NUMBER: case U_ENCLOSING_MARK:
            return true;
        default:
            return false;
    }
}

// NFKC_Casefold of one code point, the mapping UTS #46 starts from.
std::u32string nfkc_casefold(char32_t c) {
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* norm = unorm2_getNFKCCasefoldInstance(&status);
    UChar src[2];
    int32_t n = 0;
    U16_APPEND_UNSAFE(src, n, static_cast<UChar32>(c));
    UChar dst[64];
    int32_t len = U_SUCCESS(status) ? unorm2_normalize(norm, src, n, dst, 64, &status) : 0;
    if (U_FAILURE(status)) return std::u32string(1, c);
    std::u32string out;
    for (int32_t i = 0; i < len;) {
        UChar32 cp;
        U16_NEXT_UNSAFE(dst, i, cp);
        out.push_back(static_cast<char32_t>(cp));
    }
    return out;
}

// --- libidn2 -------------------------------------------------------------------

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

constexpr int kIdnFlags = IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT;

// A libidn2 verdict that may only reflect a check the URL standard turns off, or a
// symbol that UTS #46 keeps.
bool needs_own_pass(int rc) {
    return rc == IDN2_2HYPHEN || rc == IDN2_HYPHEN_STARTEND || rc == IDN2_TOO_BIG_LABEL ||
           rc == IDN2_TOO_BIG_DOMAIN || rc == IDN2_DISALLOWED;
}

int idn_to_ascii(const std::string& in, std::string& out) {
    char* raw = nullptr;
    int rc = idn2_to_ascii_8z(in.c_str(), &raw, kIdnFlags);
    std::unique_ptr<char, FreeDeleter> holder(raw);
    if (rc == IDN2_OK) out = raw ? raw : "";
    return rc;
}

Error idn_error(int rc) {
    std::string text = idn2_strerror(rc);
    return error("The domain name is not valid: " + text + ".");
}

bool is_label_separator(std::string_view s, std::size_t i, std::size_t& len) {
    // "." and the three full stops that UTS #46 maps to it.
    if (s[i] == '.') {
        len = 1;
        return true;
    }
    std::string_view rest = s.substr(i);
    for (std::string_view dot : {"\xE3\x80\x82", "\xEF\xBC\x8E", "\xEF\xBD\xA1"}) {
        if (rest.substr(0, 3) == dot) {
            len = 3;
            return true;
        }
    }
    return false;
}

// Maps and validates one hyphen-free run of a label; returns it in Unicode form.
Result<std::string> map_run(const std::string& run) {
    std::string ascii;
    int rc = idn_to_ascii(run, ascii);
    if (rc != IDN2_OK) return idn_error(rc);
    if (ascii.size() < 4 || (ascii.compare(0, 4, "xn--") != 0)) return ascii;
    char* raw = nullptr;
    rc = idn2_to_unicode_8z8z(ascii.c_str(), &raw, 0);
    std::unique_ptr<char, FreeDeleter> holder(raw);
    if (rc != IDN2_OK) return idn_error(rc);
    return std::string(raw);
}

bool starts_with_xn(std::string_view label) {
    return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' &&
           label[2] == '-' && label[3] == '-';
}

// If libidn2 refuses `c` only because IDNA2008 leaves symbols out, sets `mapped`
// to what UTS #46 turns it into and returns true.
bool is_symbol_kept_by_uts46(char32_t c, std::string& mapped) {
    if (!is_uts46_symbol_category(c)) return false;
    std::string one, ascii;
    append_utf8(one, c);
    if (idn_to_ascii(one, ascii) != IDN2_DISALLOWED) return false;
    mapped.clear();
    for (char32_t m : nfkc_casefold(c)) {
        if (m >= 0x80 && !is_uts46_symbol_category(m)) return false;
        append_utf8(mapped, m);
    }
    return !mapped.empty();
}

// One label that libidn2 refused for its hyphens, its length or a symbol.
Result<std::string> own_label_pass(const std::string& label) {
    bool ascii = true;
    for (char c : label) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && !starts_with_xn(label)) {
        std::string out = label;
        for (char& c : out) c = ascii_lower(c);
        return out;
    }
    if (ascii) {
        // An A-label whose decoded form has the hyphens libidn2 objects to: decode it
        // with libidn2, then check the Unicode form the same way as typed input.
        std::string lower = label;
        for (char& c : lower) c = ascii_lower(c);
        char* raw = nullptr;
        int rc = idn2_to_unicode_8z8z(lower.c_str(), &raw, 0);
        std::unique_ptr<char, FreeDeleter> holder(raw);
        if (rc != IDN2_OK) return idn_error(rc);
        auto again = own_label_pass(raw);
        if (!again) return again;
        if (*again != lower) return error("The domain name has an invalid Punycode label.");
        return lower;
    }
    // Hyphens and symbols map to themselves and do not combine under NFC with
    // what surrounds them, so mapping the runs between them one at a time gives
    // the mapping of the whole label.
    std::string unicode, run, symbol;
    auto flush = [&]() -> Status {
        if (run.empty()) return {};
        auto mapped = map_run(run);
        if (!mapped) return Error{mapped.error()};
        unicode += *mapped;
        run.clear();
        return {};
    };
    for (char32_t c : utf8_to_u32(label)) {
        if (c == '-' || is_symbol_kept_by_uts46(c, symbol)) {
            if (auto s = flush(); !s) return Error{s.error()};
            if (c == '-') {
                unicode.push_back('-');
            } else {
                unicode += symbol;
            }
        } else {
            append_utf8(run, c);
        }
    }
    if (auto s = flush(); !s) return Error{s.error()};
    std::u32string points = utf8_to_u32(unicode);
    bool mapped_ascii = true;
    for (char32_t c : points) mapped_ascii = mapped_ascii && c < 0x80;
    if (mapped_ascii) return unicode;
    auto encoded = punycode_encode(points);
    if (!encoded) return error("The domain name is too long to encode.");
    return "xn--" + *encoded;
}

Result<std::string> to_ascii_label_by_label(std::string_view domain) {
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0;; ) {
        std::size_t sep_len = 0;
        bool end = i >= domain.size();
        if (end || is_label_separator(domain, i, sep_len)) {
            std::string label(domain.substr(start, i - start));
            if (!label.empty()) {
                std::string ascii;
                int rc = idn_to_ascii(label, ascii);
                if (rc == IDN2_OK) {
                    out += ascii;
                } else if (needs_own_pass(rc)) {
                    auto fixed = own_label_pass(label);
                    if (!fixed) return fixed;
                    out += *fixed;
                } else {
                    return idn_error(rc);
                }
            }
            if (end) break;
            out.push_back('.');
            i += sep_len;
            start = i;
        } else {
            ++i;
        }
    }
    return out;
}

bool is_forbidden_domain_code_point(unsigned char c) {
    if (c <= 0x20 || c == 0x7F) return true;
    switch (c) {
        case '#': case '%': case '/': case ':': case '<': case '>': case '?': case '@':
        case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
    // ASCII names without any "xn--" label only need lower-casing; this is also
    // what UTS #46 yields for them with STD3 rules off.
    bool fast = true;
    for (std::size_t i = 0; i < domain.size() && fast; ++i) {
        auto c = static_cast<unsigned char>(domain[i]);
        if (c >= 0x80 || c == 0) fast = false;
        if ((i == 0 || domain[i - 1] == '.') && starts_with_xn(domain.substr(i))) fast = false;
    }
    std::string result;
    if (fast) {
        result.assign(domain);
        for (char& c : result) c = ascii_lower(c);
    } else {
        if (domain.find('\0') != std::string_view::npos) {
            return error("The host contains a character that is not allowed in a domain name.");
        }
        std::string in(domain);
        int rc = idn_to_ascii(in, result);
        if (rc != IDN2_OK) {
            if (!needs_own_pass(rc)) return idn_error(rc);
            auto rebuilt = to_ascii_label_by_label(domain);
            if (!rebuilt) return rebuilt;
            result = std::move(*rebuilt);
        }
    }
    if (result.empty()) return error("The host is empty.");
    for (char c : result) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) {
            return error("The host contains a character that is not allowed in a domain name.");
        }
    }
    return result;
}

}  // namespace vantrel::url
