// Host parsing and serialisation: domains, IPv4 in all its numeric forms, IPv6,
// and the opaque hosts of non-special schemes.
#include "platform/text/text.h"
#include <charconv>
#include <optional>

#include "platform/url/detail.h"

namespace vantrel::url {
namespace {

using detail::is_ascii_digit;
using detail::is_ascii_hex;
using detail::is_forbidden_host_code_point;

// One dotted part of an IPv4 address: decimal, octal with a leading "0", or hex
// with "0x". Values past 2^32 are clamped there, which every caller rejects.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    // The empty string is not a number, so an empty dotted part fails.
    if (s.empty()) return std::nullopt;
    int radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        radix = 16;
        s.remove_prefix(2);
    } else if (s.size() >= 2 && s[0] == '0') {
        radix = 8;
        s.remove_prefix(1);
    }
    // A bare prefix counts as zero: "0x" gives 0; a lone "0" stays decimal because the octal
    // prefix needs two characters.
    if (s.empty()) return 0;
    std::uint64_t value = 0;
    for (char c : s) {
        int digit;
        if (radix == 16 && is_ascii_hex(c)) {
            digit = detail::hex_value(c);
        } else if (radix == 10 && is_ascii_digit(c)) {
            digit = c - '0';
        } else if (radix == 8 && c >= '0' && c <= '7') {
            digit = c - '0';
        } else {
            return std::nullopt;
        }
        value = value * radix + digit;
        // Clamping at 2^32 stops overflow on long digit runs while still failing parse_ipv4's
        // largest limit, which for one part is 2^32 exclusive.
        if (value > (1ull << 32)) value = 1ull << 32;
    }
    return value;
}

std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

// A domain whose last label is a number is read as IPv4 (and fails if it is not one).
bool ends_in_a_number(std::string_view domain) {
    auto parts = split_dots(domain);
    // A trailing dot leaves an empty last part; it is dropped so "1.2.3.4." is judged by "4",
    // while a lone empty part (an empty name) is not a number.
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    // All-digit labels count even when they are not valid octal, so "example.09" goes to
    // parse_ipv4 and fails there instead of staying a domain.
    if (!last.empty()) {
        bool digits = true;
        for (char c : last) digits = digits && is_ascii_digit(c);
        if (digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

Result<Host> parse_ipv4(std::string_view input) {
    auto parts = split_dots(input);
    // split_dots returns at least one part and only a trailing empty part is dropped, so numbers
    // is never empty below.
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return error("The IPv4 address has more than four parts.");
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return error("The IPv4 address has a part that is not a number.");
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return error("An IPv4 address part is out of range.");
    }
    if (numbers.back() >= (1ull << (8 * (5 - numbers.size())))) {
        return error("An IPv4 address part is out of range.");
    }
    std::uint64_t ipv4 = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
    Host h;
    h.kind = HostKind::IPv4;
    h.ipv4 = static_cast<std::uint32_t>(ipv4);
    return h;
}

Result<Host> parse_ipv6(std::string_view in) {
    static const Error bad = error("The IPv6 address is not valid.");
    std::array<std::uint16_t, 8> address{};
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    // Returns -1 past the end, so every look-ahead stops there without a separate bounds check.
    auto c = [&](std::size_t at) -> int { return at < in.size() ? static_cast<unsigned char>(in[at]) : -1; };
    if (c(p) == ':') {
        if (c(p + 1) != ':') return bad;
        p += 2;
        // A "::" advances the piece index as well as recording the gap, so it always stands for at
        // least one zero piece; a leading "::" leaves piece 0 zero and compress at 1.
        compress = ++piece;
    }
    while (c(p) != -1) {
        // Eight pieces are already written, so any further character is one too many, as in
        // "[1:2:3:4:5:6:7:8:9]".
        if (piece == 8) return bad;
        if (c(p) == ':') {
            if (compress != -1) return bad;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        // At most four hex digits per piece; a fifth leaves p on a character that is neither '.',
        // ':' nor the end, so "12345" fails below.
        while (length < 4 && is_ascii_hex(c(p))) {
            value = value * 16 + detail::hex_value(c(p));
            ++p;
            ++length;
        }
        if (c(p) == '.') {
            // An embedded IPv4 address fills the last two pieces.
            if (length == 0) return bad;
            // Rewinds to re-read the digits just taken as hex as the first decimal IPv4 number;
            // the address needs two free pieces, hence piece at most 6.
            p -= length;
            if (piece > 6) return bad;
            int numbers_seen = 0;
            while (c(p) != -1) {
                int v4 = -1;
                if (numbers_seen > 0) {
                    if (c(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return bad;
                    }
                }
                if (!is_ascii_digit(c(p))) return bad;
                while (is_ascii_digit(c(p))) {
                    int number = c(p) - '0';
                    if (v4 == -1) {
                        v4 = number;
                    } else if (v4 == 0) {
                        return bad;
                    } else {
                        v4 = v4 * 10 + number;
                    }
                    if (v4 > 255) return bad;
                    ++p;
                }
                // Two numbers pack into one 16-bit piece: "192.168" gives 192 * 0x100 + 168 =
                // 0xc0a8; piece advances after the second and fourth number.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + v4);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return bad;
            break;
        } else if (c(p) == ':') {
            ++p;
            // A single ':' at the end is invalid; only "::" may end the address.
            if (c(p) == -1) return bad;
        } else if (c(p) != -1) {
            return bad;
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return bad;
    }
    Host h;
    h.kind = HostKind::IPv6;
    h.ipv6 = address;
    return h;
}

Result<Host> parse_opaque_host(std::string_view input) {
    for (char c : input) {
        // '%' is not forbidden, so an opaque host keeps any percent sequence as written, valid or
        // not ("a%zz").
        if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) {
            return error("The host contains a character that is not allowed in a host.");
        }
    }
    Host h;
    h.kind = HostKind::Opaque;
    // Only C0 controls, DEL and non-ASCII bytes are encoded and case is kept: "ñ" becomes
    // "%C3%B1", "ExAmple" stays.
    h.name = percent_encode(input, EncodeSet::C0Control);
    return h;
}

}  // namespace

Result<Host> parse_host(std::string_view input, bool opaque) {
    // Brackets are checked before the opaque branch, so an IPv6 literal parses the same for opaque
    // and non-opaque hosts.
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2) {
            return error("The IPv6 address is missing its closing \"]\".");
        }
        return parse_ipv6(input.substr(1, input.size() - 2));
    }
    if (opaque) return parse_opaque_host(input);
    if (input.empty()) return error("The host is empty.");
    // Percent-decoding comes before domain_to_ascii, so "ex%41mple.com" becomes "example.com" and
    // "a%3Cb" becomes "a<b", which is then refused as a forbidden code point.
    std::string domain = input.find('%') == std::string_view::npos ? std::string(input) : percent_decode(input);
    // Ill-formed bytes become U+FFFD, so domain_to_ascii only ever receives valid UTF-8.
    if (!text::is_valid_utf8(domain)) domain = text::to_valid_utf8(domain);
    auto ascii = domain_to_ascii(domain);
    TRY(ascii);
    // Decided on the mapped ASCII name, so a last label that only becomes numeric through mapping
    // is still read as IPv4.
    if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
    Host h;
    h.kind = HostKind::Domain;
    h.name = std::move(*ascii);
    return h;
}

std::string Host::serialize() const {
    switch (kind) {
        case HostKind::Null:
        case HostKind::Empty: return {};
        case HostKind::Domain:
        case HostKind::Opaque: return name;
        case HostKind::IPv4: {
            std::string out;
            for (int shift = 24; shift >= 0; shift -= 8) {
                out += std::to_string((ipv4 >> shift) & 0xFF);
                if (shift) out.push_back('.');
            }
            return out;
        }
        case HostKind::IPv6: {
            // The first longest run of two or more zero pieces becomes "::".
            int compress = -1, best = 1;
            for (int i = 0; i < 8;) {
                if (ipv6[i] != 0) {
                    ++i;
                    continue;
                }
                int j = i;
                while (j < 8 && ipv6[j] == 0) ++j;
                if (j - i > best) {
                    best = j - i;
                    compress = i;
                }
                i = j;
            }
            std::string out = "[";
            char buf[8];
            for (int i = 0; i < 8; ++i) {
                if (i == compress) {
                    // A gap at the start needs both colons; elsewhere the previous piece already
                    // wrote one. Skipping best - 1 plus the loop's ++i lands just past the run, so
                    // "[::]" and "[1::]" come out whole.
                    out += i == 0 ? "::" : ":";
                    i += best - 1;
                    continue;
                }
                // Base-16 to_chars gives lower-case digits without leading zeros, at most four for
                // a 16-bit piece, so "ABCD" serialises as "abcd".
                auto r = std::to_chars(buf, buf + sizeof buf, ipv6[i], 16);
                out.append(buf, r.ptr);
                if (i != 7) out.push_back(':');
            }
            out.push_back(']');
            return out;
        }
    }
    return {};
}

}  // namespace vantrel::url
