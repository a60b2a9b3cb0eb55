#pragma once
// WHATWG URL parsing and serialisation, plus application/x-www-form-urlencoded.
//
// Input is UTF-8. Byte sequences that are not valid UTF-8 are read as U+FFFD, the
// way a decoder would hand them to the parser. Every failure is an error value
// whose text is one English sentence; nothing here throws.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace vantrel::url {

enum class HostKind {
    Null,    // no host at all (for example "mailto:x", "sc:/path")
    Empty,   // the empty host (for example "file:///etc")
    Domain,  // an ASCII domain after IDNA processing, lower-case
    IPv4,
    IPv6,
    Opaque,  // host of a non-special scheme, percent-encoded, case kept
};

struct Host {
    HostKind kind = HostKind::Null;
    std::string name;                     // Domain and Opaque only
    std::uint32_t ipv4 = 0;               // IPv4 only, host byte order
    std::array<std::uint16_t, 8> ipv6{};  // IPv6 only

    // "example.com", "192.168.0.1", "[::1]", "" for Empty and Null.
    std::string serialize() const;
    bool operator==(const Host&) const = default;
};

// The URL record. Fields hold the serialised, already-encoded parts.
struct Url {
    std::string scheme;    // lower-case, without ":"
    std::string username;  // percent-encoded
    std::string password;  // percent-encoded
    Host host_record;
    std::optional<std::uint16_t> port_number;  // absent when none or the scheme's default
    // Path: a list of segments, or, for URLs such as "mailto:x" or "data:...", one
    // opaque string. When opaque_path holds a value, path is empty.
    std::vector<std::string> path;
    std::optional<std::string> opaque_path;
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    bool is_special() const;  // http, https, ws, wss, ftp, file
    bool has_opaque_path() const { return opaque_path.has_value(); }
    bool has_credentials() const { return !username.empty() || !password.empty(); }

    // Getters with the meaning of the URL API attributes of the same names.
    std::string href(bool exclude_fragment = false) const;
    std::string origin() const;    // "https://example.com:8443" or "null"
    std::string protocol() const;  // "https:"
    std::string host() const;      // host and ":port" when there is a port
    std::string hostname() const;
    std::string port() const;  // "" when there is none
    std::string pathname() const;
    std::string search() const;  // "" or "?query"
    std::string hash() const;    // "" or "#fragment"

    bool operator==(const Url&) const = default;
};

// Parses `input`, resolving it against `base` when one is given.
Result<Url> parse(std::string_view input, const Url* base = nullptr);
// Same, with the base given as text; a base that does not parse is an error.
Result<Url> parse(std::string_view input, std::string_view base);

// The default port of a special scheme, if it has one.
std::optional<std::uint16_t> default_port(std::string_view scheme);

// Host parsing on its own: `opaque` selects the rules of non-special schemes.
Result<Host> parse_host(std::string_view input, bool opaque = false);

// UTS #46 ToASCII with the options the URL standard uses (non-transitional,
// CheckHyphens and VerifyDnsLength off), followed by its forbidden-code-point
// and empty-result checks. `domain` is UTF-8.
Result<std::string> domain_to_ascii(std::string_view domain);

// Percent-encode sets of the URL standard. Every byte of a non-ASCII code point
// is always encoded.
enum class EncodeSet {
    C0Control,
    Fragment,
    Query,
    SpecialQuery,
    Path,
    Userinfo,
    Component,
    FormUrlencoded,
};

// Encodes each byte of `input` that is in `set` (or outside ASCII) as "%XX" with
// upper-case hex digits. With space_as_plus, a space becomes "+".
std::string percent_encode(std::string_view input, EncodeSet set, bool space_as_plus = false);
// Decodes every "%XX" with two hex digits; other bytes, and stray "%", stay as they are.
// The result is bytes and may not be valid UTF-8.
std::string percent_decode(std::string_view input);

namespace form {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// application/x-www-form-urlencoded parser: "&"-separated, first "=" splits name and
// value, "+" is a space, percent-escapes are decoded and invalid UTF-8 becomes U+FFFD.
Pairs parse(std::string_view input);
// The serializer: "a=1&b=x+y". Names and values are UTF-8.
std::string serialize(const Pairs& pairs);
// One name or value in the serializer's form: space becomes "+", ASCII letters,
// digits, "*", "-", "." and "_" stay, every other byte becomes "%XX".
std::string encode(std::string_view text);

}  // namespace form

}  // namespace vantrel::url
