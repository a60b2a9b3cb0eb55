// Percent-encode sets, percent-encoding and decoding, UTF-8 repair.
#include <array>
#include <cstdint>

#include "platform/url/detail.h"

namespace vantrel::url {
namespace detail {
namespace {

// One 256-entry table per set; each set of the standard extends the one before it.
struct Table {
    // One row of 256 flags per EncodeSet, indexed by the set's integer value, so every set used
    // must convert to an index below 8.
    std::array<std::array<bool, 256>, 8> in{};
};

constexpr Table make_tables() {
    Table t;
    auto add = [&t](EncodeSet s, std::string_view chars) {
        for (char c : chars) t.in[static_cast<int>(s)][static_cast<unsigned char>(c)] = true;
    };
    auto copy = [&t](EncodeSet to, EncodeSet from) { t.in[static_cast<int>(to)] = t.in[static_cast<int>(from)]; };
    auto& c0 = t.in[static_cast<int>(EncodeSet::C0Control)];
    // Every byte below 0x20 and from 0x7F up is in this base row, so every byte of non-ASCII UTF-8
    // is encoded under every set.
    for (int c = 0; c < 256; ++c) c0[c] = c < 0x20 || c > 0x7E;
    // Each copy must run after its source row is finished; Path and SpecialQuery both start from
    // Query, so Path does not encode "'".
    copy(EncodeSet::Fragment, EncodeSet::C0Control);
    add(EncodeSet::Fragment, " \"<>`");
    copy(EncodeSet::Query, EncodeSet::C0Control);
    add(EncodeSet::Query, " \"#<>");
    copy(EncodeSet::SpecialQuery, EncodeSet::Query);
    add(EncodeSet::SpecialQuery, "'");
    copy(EncodeSet::Path, EncodeSet::Query);
    add(EncodeSet::Path, "?`{}");
    copy(EncodeSet::Userinfo, EncodeSet::Path);
    add(EncodeSet::Userinfo, "/:;=@[\\]^|");
    copy(EncodeSet::Component, EncodeSet::Userinfo);
    add(EncodeSet::Component, "$%&+,");
    // Leaves only ASCII letters, digits and "*-._" unencoded, as the form tests expect.
    copy(EncodeSet::FormUrlencoded, EncodeSet::Component);
    add(EncodeSet::FormUrlencoded, "!'()~");
    return t;
}

// Built at compile time, so lookups never depend on initialisation order.
constexpr Table tables = make_tables();

}  // namespace

bool in_encode_set(unsigned char c, EncodeSet set) { return tables.in[static_cast<int>(set)][c]; }

}  // namespace detail

std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus) {
    std::string out;
    out.reserve(input.size());
    for (char ch : input) {
        // The space test runs before the set, so ' ' becomes '+', while '+' itself, being in the
        // form set, becomes "%2B".
        if (space_as_plus && ch == ' ') {
            out.push_back('+');
        } else {
            detail::append_encoded(out, static_cast<unsigned char>(ch), set);
        }
    }
    return out;
}

std::string percent_decode(std::string_view input) {
    std::string out;
    out.reserve(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        // A '%' needs two hex digits after it, in either case, or it is copied as is, so "%zz" and
        // a trailing "%4" pass through unchanged.
        if (input[i] == '%' && i + 2 < input.size() && detail::is_ascii_hex(input[i + 1]) &&
            detail::is_ascii_hex(input[i + 2])) {
            // The decoded byte is not checked: "%00" gives NUL and "%FF" an ill-formed byte, which
            // callers such as decode_part repair.
            out.push_back(static_cast<char>(detail::hex_value(input[i + 1]) * 16 + detail::hex_value(input[i + 2])));
            i += 2;
        } else {
            out.push_back(input[i]);
        }
    }
    return out;
}

}  // namespace vantrel::url
