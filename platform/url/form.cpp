// application/x-www-form-urlencoded parsing and serialisation.
#include "platform/text/text.h"
#include "platform/url/detail.h"

namespace vantrel::url::form {
namespace {

// Turns '+' into a space before percent-decoding, so an encoded "%2B" survives as a literal '+':
// "x+y%2Bz" gives "x y+z". Decoded bytes that are not well-formed UTF-8 become U+FFFD.
std::string decode_part(std::string_view part) {
    std::string plus_free(part);
    for (char& c : plus_free) {
        if (c == '+') c = ' ';
    }
    return text::to_valid_utf8(percent_decode(plus_free));
}

}  // namespace

Pairs parse(std::string_view input) {
    Pairs out;
    std::size_t start = 0;
    // "<=" lets the loop visit the empty piece after a trailing '&' (and an empty input) once;
    // empty pieces add no pair, and start = size + 1 ends the loop.
    while (start <= input.size()) {
        std::size_t amp = input.find('&', start);
        if (amp == std::string_view::npos) amp = input.size();
        std::string_view sequence = input.substr(start, amp - start);
        if (!sequence.empty()) {
            std::size_t eq = sequence.find('=');
            std::string_view name = sequence.substr(0, eq);
            // Only the first '=' splits, so "a=b=c" gives value "b=c"; with no '=' the whole
            // sequence is the name and the value is empty.
            std::string_view value = eq == std::string_view::npos ? std::string_view() : sequence.substr(eq + 1);
            out.emplace_back(decode_part(name), decode_part(value));
        }
        start = amp + 1;
    }
    return out;
}

std::string encode(std::string_view text) {
    // Names and values are scalar-value strings: repair invalid UTF-8 first.
    if (!text::is_valid_utf8(text)) {
        return percent_encode(text::to_valid_utf8(text), EncodeSet::FormUrlencoded, true);
    }
    return percent_encode(text, EncodeSet::FormUrlencoded, true);
}

std::string serialize(const Pairs& pairs) {
    std::string out;
    for (const auto& [name, value] : pairs) {
        // Each pair writes at least "=", so an empty pair serialises as "=" and parse reads it
        // back as {"", ""}.
        if (!out.empty()) out.push_back('&');
        out += encode(name);
        out.push_back('=');
        out += encode(value);
    }
    return out;
}

}  // namespace vantrel::url::form
