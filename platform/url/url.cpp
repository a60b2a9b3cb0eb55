// The basic URL parser (a state machine over the input bytes) and the URL
// serialiser with its getters.
//
// The parser walks UTF-8 bytes rather than code points. That is exact here: every
// decision looks at ASCII only, and every byte of a non-ASCII code point is
// percent-encoded (or kept whole) the same way its code point would be.
#include "platform/text/text.h"
#include <charconv>

#include "platform/url/detail.h"

namespace vantrel::url {
namespace {

using detail::append_encoded;
using detail::ascii_lower;
using detail::is_ascii_alnum;
using detail::is_ascii_alpha;
using detail::is_ascii_digit;

// Returned by Parser::at past the end of the input. It cannot clash with byte 0xFF, because at
// yields bytes as 0..255.
constexpr int kEof = -1;

enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// These six schemes change how parsing works: a host is required, a backslash counts as a slash,
// and the query uses its own encode set.
bool is_special_scheme(std::string_view s) {
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// Accepts "C:" and also "C|". The normalised form below accepts only the colon.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(s[0]) && s[1] == ':';
}

// True for a bare "C:" or "C|", or one followed by '/', '\\', '?' or '#'. For example, "C:x" is
// not a drive letter start.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Lowercases only a and compares it with b as given, so b must already be lowercase. For example,
// "%2E" matches "%2e".
bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != b[i]) return false;
    }
    return true;
}

bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }

// Percent-encoded dots count as dots in any case mix. For example, ".%2E" and "%2e%2E" are both
// "..".
bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
           equals_ignoring_case(s, "%2e%2e");
}

void shorten_path(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0])) {
        return;
    }
    if (!url.path.empty()) url.path.pop_back();
}

// Leading and trailing C0 controls and spaces go; tabs and newlines go everywhere.
std::string clean_input(std::string_view in) {
    // Trims from both ends every byte up to 0x20, which covers the C0 controls and space. Tabs, LF
    // and CR are then removed from the middle.
    std::size_t begin = 0, end = in.size();
    while (begin < end && static_cast<unsigned char>(in[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(in[end - 1]) <= 0x20) --end;
    std::string out;
    out.reserve(end - begin);
    for (std::size_t i = begin; i < end; ++i) {
        char c = in[i];
        if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
    }
    // The state machine only ever sees valid UTF-8, so each non-ASCII code point reaches the
    // encoders as a whole byte sequence.
    if (!text::is_valid_utf8(out)) out = text::to_valid_utf8(out);
    return out;
}

// A single Parser handles a single input. url_ and p_ build up during run, and base_ must stay
// valid until run returns.
class Parser {
public:
    Parser(std::string input, const Url* base) : in_(std::move(input)), base_(base) {}

    Result<Url> run();

private:
    // Returns the byte as an unsigned value or kEof. States read one position past the end on
    // purpose, so they can react to end of input.
    int at(std::size_t i) const { return i < in_.size() ? static_cast<unsigned char>(in_[i]) : kEof; }
    // The bytes after the pointer. This is empty when the pointer is on the last byte or beyond
    // it.
    std::string_view remaining() const {
        return p_ + 1 < in_.size() ? std::string_view(in_).substr(p_ + 1) : std::string_view();
    }
    // The bytes starting at the pointer. It is used to look ahead for a Windows drive letter.
    std::string_view from_pointer() const {
        return p_ < in_.size() ? std::string_view(in_).substr(p_) : std::string_view();
    }
    // Makes the loop's increment land on the current byte again.
    void step_back() { p_ = p_ == 0 ? kRestart : p_ - 1; }

    // The largest size_t. The loop's ++p_ wraps it to 0, so assigning it restarts the scan at the
    // first byte.
    static constexpr std::size_t kRestart = static_cast<std::size_t>(-1);

    std::string in_;
    const Url* base_;
    Url url_;
    // The index of the byte now being handled. States move it by hand to skip bytes or read them
    // again.
    std::size_t p_ = 0;
};

Result<Url> Parser::run() {
    State state = State::SchemeStart;
    std::string buffer;
    // These flags hold across loop passes. at_sign_seen and password_token_seen span every '@' in
    // the authority, and inside_brackets keeps ':' inside an IPv6 literal from starting a port.
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    // Recomputed whenever the scheme is set, because a relative input takes its scheme from the
    // base.
    bool special = false;
    buffer.reserve(in_.size());

    // The loop also runs once with p_ == size, so that each state sees kEof. For example, an empty
    // input goes SchemeStart to NoScheme, then restarts, and NoScheme then handles kEof.
    for (p_ = 0;; ++p_) {
        int c = at(p_);
        switch (state) {
            case State::SchemeStart:
                if (is_ascii_alpha(c)) {
                    buffer.push_back(ascii_lower(static_cast<char>(c)));
                    state = State::Scheme;
                } else {
                    state = State::NoScheme;
                    step_back();
                }
                break;

            case State::Scheme:
                if (is_ascii_alnum(c) || c == '+' || c == '-' || c == '.') {
                    buffer.push_back(ascii_lower(static_cast<char>(c)));
                } else if (c == ':') {
                    // The scheme is complete once its ':' is seen. Bytes before it were lowercased
                    // as they arrived, so "HTTP:" gives "http".
                    url_.scheme = std::move(buffer);
                    buffer.clear();
                    special = is_special_scheme(url_.scheme);
                    if (url_.scheme == "file") {
                        state = State::File;
                    } else if (special && base_ && base_->scheme == url_.scheme) {
                        state = State::SpecialRelativeOrAuthority;
                    } else if (special) {
                        state = State::SpecialAuthoritySlashes;
                    } else if (!remaining().empty() && remaining()[0] == '/') {
                        state = State::PathOrAuthority;
                        ++p_;
                    } else {
                        // Anything else, such as "mailto:x", has an opaque path. It starts as an
                        // empty string that OpaquePath appends to.
                        url_.opaque_path.emplace();
                        state = State::OpaquePath;
                    }
                } else {
                    // Not a scheme after all: start over without one.
                    buffer.clear();
                    state = State::NoScheme;
                    // Reached on a non-scheme byte or at end of input. For example, "a/b" or "abc"
                    // restarts at byte 0 as a scheme-less input.
                    p_ = kRestart;
                }
                break;

            case State::NoScheme:
                // Without a base a scheme is required. A base with an opaque path accepts only a
                // fragment-only input such as "#x".
                if (!base_ || (base_->has_opaque_path() && c != '#')) {
                    return error(base_ ? "The address is relative and its base cannot have "
                                         "relative addresses."
                                       : "The address has no scheme.");
                }
                // The result keeps the base's scheme, opaque path and query, and takes a new,
                // empty fragment.
                if (base_->has_opaque_path() && c == '#') {
                    url_.scheme = base_->scheme;
                    url_.opaque_path = base_->opaque_path;
                    url_.query = base_->query;
                    url_.fragment.emplace();
                    special = is_special_scheme(url_.scheme);
                    state = State::Fragment;
                } else {
                    // A file base sends the input through the file states, so drive letters and
                    // hosts are handled the file way.
                    state = base_->scheme != "file" ? State::Relative : State::File;
                    step_back();
                }
                break;

            case State::SpecialRelativeOrAuthority:
                // "//" after a same-scheme special prefix opens an authority. Anything else
                // resolves against the base.
                if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
                    state = State::SpecialAuthorityIgnoreSlashes;
                    ++p_;
                } else {
                    state = State::Relative;
                    step_back();
                }
                break;

            case State::PathOrAuthority:
                if (c == '/') {
                    state = State::Authority;
                } else {
                    state = State::Path;
                    step_back();
                }
                break;

            case State::Relative:
                // The base supplies the scheme. Everything else is copied in only when the input
                // does not start with a slash.
                url_.scheme = base_->scheme;
                special = is_special_scheme(url_.scheme);
                // A backslash acts as a slash only for special schemes.
                if (c == '/' || (special && c == '\\')) {
                    state = State::RelativeSlash;
                } else {
                    // A leading '?', '#', other byte or end of input keeps the base's authority
                    // and path. At end of input nothing further changes, so an empty input gives
                    // the base without its fragment.
                    url_.username = base_->username;
                    url_.password = base_->password;
                    url_.host_record = base_->host_record;
                    url_.port_number = base_->port_number;
                    url_.path = base_->path;
                    url_.query = base_->query;
                    if (c == '?') {
                        url_.query.emplace();
                        state = State::Query;
                    } else if (c == '#') {
                        url_.fragment.emplace();
                        state = State::Fragment;
                    } else if (c != kEof) {
                        url_.query.reset();
                        shorten_path(url_);
                        state = State::Path;
                        step_back();
                    }
                }
                break;

            case State::RelativeSlash:
                // A second slash starts an authority. Otherwise the input is a path from the root
                // that keeps the base's credentials, host and port.
                if (special && (c == '/' || c == '\\')) {
                    state = State::SpecialAuthorityIgnoreSlashes;
                } else if (c == '/') {
                    state = State::Authority;
                } else {
                    url_.username = base_->username;
                    url_.password = base_->password;
                    url_.host_record = base_->host_record;
                    url_.port_number = base_->port_number;
                    state = State::Path;
                    step_back();
                }
                break;

            case State::SpecialAuthoritySlashes:
                // Consumes "//" when it is there. A missing pair is tolerated, and the next state
                // then skips any run of '/' and '\\'.
                if (c == '/' && !remaining().empty() && remaining()[0] == '/') {
                    ++p_;
                } else {
                    step_back();
                }
                state = State::SpecialAuthorityIgnoreSlashes;
                break;

            case State::SpecialAuthorityIgnoreSlashes:
                // For example, "http:\\\\\\h" still finds the host "h".
                if (c != '/' && c != '\\') {
                    state = State::Authority;
                    step_back();
                }
                break;

            case State::Authority:
                if (c == '@') {
                    // A later '@' means the earlier one belonged to the credentials. It is carried
                    // in as "%40" ahead of the text that followed it.
                    if (at_sign_seen) buffer.insert(0, "%40");
                    at_sign_seen = true;
                    // Only the first ':' across all '@' groups splits the username from the
                    // password. Any later ':' is encoded into the password.
                    for (char b : buffer) {
                        if (b == ':' && !password_token_seen) {
                            password_token_seen = true;
                            continue;
                        }
                        append_encoded(password_token_seen ? url_.password : url_.username,
                                       static_cast<unsigned char>(b), EncodeSet::Userinfo);
                    }
                    buffer.clear();
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    if (at_sign_seen && buffer.empty()) {
                        return error("The address has credentials but no host.");
                    }
                    p_ -= buffer.size() + 1;
                    buffer.clear();
                    state = State::Host;
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;

            case State::Host:
                // A ':' outside brackets ends the host and starts the port. The host is parsed
                // first, so a bad host fails before the port is looked at.
                if (c == ':' && !inside_brackets) {
                    if (buffer.empty()) return error("The address has a port but no host.");
                    auto host = parse_host(buffer, !special);
                    TRY(host);
                    url_.host_record = std::move(*host);
                    buffer.clear();
                    state = State::Port;
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    step_back();
                    if (special && buffer.empty()) {
                        return error("The address has no host.");
                    }
                    auto host = parse_host(buffer, !special);
                    TRY(host);
                    url_.host_record = std::move(*host);
                    if (url_.host_record.kind == HostKind::Opaque && url_.host_record.name.empty()) {
                        url_.host_record.kind = HostKind::Empty;
                    }
                    buffer.clear();
                    state = State::PathStart;
                } else {
                    // Brackets are tracked so that colons in "[::1]" stay part of the host.
                    if (c == '[') inside_brackets = true;
                    if (c == ']') inside_brackets = false;
                    buffer.push_back(static_cast<char>(c));
                }
                break;

            case State::Port:
                if (is_ascii_digit(c)) {
                    buffer.push_back(static_cast<char>(c));
                } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special && c == '\\')) {
                    if (!buffer.empty()) {
                        std::uint32_t port = 0;
                        // The range is checked after each digit, so the sum stays far below the
                        // uint32 limit. For example, "65536" fails on its last digit, and "0080"
                        // gives 80.
                        for (char d : buffer) {
                            port = port * 10 + static_cast<std::uint32_t>(d - '0');
                            if (port > 65535) return error("The port number is out of range.");
                        }
                        auto def = default_port(url_.scheme);
                        if (def && *def == port) {
                            url_.port_number.reset();
                        } else {
                            url_.port_number = static_cast<std::uint16_t>(port);
                        }
                        buffer.clear();
                    }
                    state = State::PathStart;
                    step_back();
                } else {
                    return error("The port is not a number.");
                }
                break;

            case State::File:
                url_.scheme = "file";
                special = true;
                // A file URL always has at least an empty host. Later branches may replace it with
                // the base's host or with one from the input.
                url_.host_record = Host{HostKind::Empty, {}, 0, {}};
                if (c == '/' || c == '\\') {
                    state = State::FileSlash;
                } else if (base_ && base_->scheme == "file") {
                    url_.host_record = base_->host_record;
                    url_.path = base_->path;
                    url_.query = base_->query;
                    if (c == '?') {
                        url_.query.emplace();
                        state = State::Query;
                    } else if (c == '#') {
                        url_.fragment.emplace();
                        state = State::Fragment;
                    } else if (c != kEof) {
                        url_.query.reset();
                        // With a file base, a drive letter in the input replaces the base path
                        // completely. Any other segment replaces only the base's last segment.
                        if (!starts_with_windows_drive_letter(from_pointer())) {
                            shorten_path(url_);
                        } else {
                            url_.path.clear();
                        }
                        state = State::Path;
                        step_back();
                    }
                } else {
                    state = State::Path;
                    step_back();
                }
                break;

            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state = State::FileHost;
                } else {
                    if (base_ && base_->scheme == "file") {
                        url_.host_record = base_->host_record;
                        if (!starts_with_windows_drive_letter(from_pointer()) && !base_->path.empty() &&
                            is_normalized_windows_drive_letter(base_->path[0])) {
                            url_.path.push_back(base_->path[0]);
                        }
                    }
                    state = State::Path;
                    step_back();
                }
                break;

            case State::FileHost:
                // The file scheme is always special, so '\\' always ends the host here.
                if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                    step_back();
                    if (is_windows_drive_letter(buffer)) {
                        // "file://C|/x": the drive letter is the first path segment,
                        // so the buffer carries over into the path state.
                        state = State::Path;
                    } else if (buffer.empty()) {
                        url_.host_record = Host{HostKind::Empty, {}, 0, {}};
                        state = State::PathStart;
                    } else {
                        auto host = parse_host(buffer, false);
                        TRY(host);
                        url_.host_record = std::move(*host);
                        if (url_.host_record.kind == HostKind::Domain && url_.host_record.name == "localhost") {
                            url_.host_record = Host{HostKind::Empty, {}, 0, {}};
                        }
                        buffer.clear();
                        state = State::PathStart;
                    }
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;

            case State::PathStart:
                // For special schemes, a single leading '/' or '\\' is consumed. Any other byte is
                // read again as the first path byte.
                if (special) {
                    state = State::Path;
                    if (c != '/' && c != '\\') step_back();
                } else if (c == '?') {
                    url_.query.emplace();
                    state = State::Query;
                } else if (c == '#') {
                    url_.fragment.emplace();
                    state = State::Fragment;
                } else if (c != kEof) {
                    state = State::Path;
                    // For non-special schemes, '?' or '#' right after the host leaves the path
                    // empty, and only '/' is consumed.
                    if (c != '/') step_back();
                }
                break;

            case State::Path:
                // A segment ends at a slash, '?', '#' or end of input. The '?' and '#' cases also
                // switch to the next component.
                if (c == kEof || c == '/' || (special && c == '\\') || c == '?' || c == '#') {
                    bool slash = c == '/' || (special && c == '\\');
                    // ".." removes the last segment. Without a following slash it also adds an
                    // empty one: "/a/b/.." gives ["a", ""], that is "/a/".
                    if (is_double_dot(buffer)) {
                        shorten_path(url_);
                        if (!slash) url_.path.emplace_back();
                    } else if (is_single_dot(buffer)) {
                        if (!slash) url_.path.emplace_back();
                    } else {
                        if (url_.scheme == "file" && url_.path.empty() && is_windows_drive_letter(buffer)) {
                            buffer[1] = ':';
                        }
                        url_.path.push_back(std::move(buffer));
                    }
                    buffer.clear();
                    if (c == '?') {
                        url_.query.emplace();
                        state = State::Query;
                    } else if (c == '#') {
                        url_.fragment.emplace();
                        state = State::Fragment;
                    }
                } else {
                    append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::Path);
                }
                break;

            case State::OpaquePath:
                if (c == '?') {
                    url_.query.emplace();
                    state = State::Query;
                } else if (c == '#') {
                    url_.fragment.emplace();
                    state = State::Fragment;
                } else if (c != kEof) {
                    // Opaque paths encode only with the C0 control set, so most bytes stay as they
                    // are.
                    append_encoded(*url_.opaque_path, static_cast<unsigned char>(c), EncodeSet::C0Control);
                }
                break;

            case State::Query:
                // Query bytes are held raw until '#' or end of input. They are then encoded in one
                // pass, with a set that depends on whether the scheme is special.
                if (c == '#' || c == kEof) {
                    EncodeSet set = special ? EncodeSet::SpecialQuery : EncodeSet::Query;
                    for (char b : buffer) append_encoded(*url_.query, static_cast<unsigned char>(b), set);
                    buffer.clear();
                    if (c == '#') {
                        url_.fragment.emplace();
                        state = State::Fragment;
                    }
                } else {
                    buffer.push_back(static_cast<char>(c));
                }
                break;

            case State::Fragment:
                if (c != kEof) {
                    append_encoded(*url_.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
                }
                break;
        }
        // The p_ != kRestart test has to come first, because kRestart is larger than any size. The
        // loop ends only when no state stepped back at end of input.
        if (p_ != kRestart && p_ >= in_.size()) break;
    }
    return std::move(url_);
}

}  // namespace

// Only http, ws, https, wss and ftp have a default port. For other schemes, including file, any
// parsed port is kept.
std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

Result<Url> parse(std::string_view input, const Url* base) { return Parser(clean_input(input), base).run(); }

// The base's own error is kept, with its first letter lowercased. For example, "The address has no
// scheme." becomes "The base address is not valid: the address has no scheme."
Result<Url> parse(std::string_view input, std::string_view base) {
    auto b = parse(base);
    if (!b) {
        std::string why = b.error();
        if (!why.empty()) why[0] = ascii_lower(why[0]);
        return error("The base address is not valid: " + why);
    }
    return parse(input, &*b);
}

bool Url::is_special() const { return is_special_scheme(scheme); }

// Writes the URL back out. exclude_fragment leaves off "#..." even when a fragment is present.
std::string Url::href(bool exclude_fragment) const {
    std::string out = scheme;
    out.push_back(':');
    // A Null host means there is no authority, so "//" is written only when a host of some other
    // kind exists.
    if (host_record.kind != HostKind::Null) {
        out += "//";
        if (has_credentials()) {
            out += username;
            // The ':' is written only when there is a password, so "u@" appears without a trailing
            // colon.
            if (!password.empty()) {
                out.push_back(':');
                out += password;
            }
            out.push_back('@');
        }
        out += host_record.serialize();
        if (port_number) {
            out.push_back(':');
            out += std::to_string(*port_number);
        }
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        // Keeps "web+demo:/.//not-a-host/" from reading back as a host.
        out += "/.";
    }
    // pathname already puts a '/' before each segment, and returns an opaque path unchanged.
    out += pathname();
    if (query) {
        out.push_back('?');
        out += *query;
    }
    if (!exclude_fragment && fragment) {
        out.push_back('#');
        out += *fragment;
    }
    return out;
}

std::string Url::origin() const {
    // A blob URL takes its origin from the URL written in its path, and only when that URL is http
    // or https. Any other case is "null".
    if (scheme == "blob") {
        auto inner = parse(pathname());
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
        return "null";
    }
    if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
        return scheme + "://" + host();
    }
    return "null";
}

std::string Url::protocol() const { return scheme + ":"; }

std::string Url::host() const {
    std::string out = host_record.serialize();
    // A URL without a host has no port text either.
    if (host_record.kind != HostKind::Null && port_number) {
        out.push_back(':');
        out += std::to_string(*port_number);
    }
    return out;
}

std::string Url::hostname() const { return host_record.serialize(); }

std::string Url::port() const { return port_number ? std::to_string(*port_number) : std::string(); }

// Each segment gets a leading '/'. So no segments give "", and a single empty segment gives "/".
std::string Url::pathname() const {
    if (opaque_path) return *opaque_path;
    std::string out;
    for (const auto& segment : path) {
        out.push_back('/');
        out += segment;
    }
    return out;
}

std::string Url::search() const { return query && !query->empty() ? "?" + *query : std::string(); }

std::string Url::hash() const { return fragment && !fragment->empty() ? "#" + *fragment : std::string(); }

}  // namespace vantrel::url
