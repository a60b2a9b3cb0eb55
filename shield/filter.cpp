#include "shield/filter.h"

#include <algorithm>
#include <cstring>

#include "platform/text/text.h"
#include "platform/url/url.h"
#include "shield/state.h"

namespace vantrel::shield {

const std::array<BuiltinDomain, 20> kBuiltinDomains = {{
    {"doubleclick.net", Category::Advertising},        // Google ad serving
    {"googlesyndication.com", Category::Advertising},  // Google ad syndication
    {"google-analytics.com", Category::Analytics},     // Google web analytics
    {"googleadservices.com", Category::Advertising},   // Google ad services
    {"facebook.net", Category::SocialSdk},             // Facebook SDK
    {"connect.facebook.net", Category::SocialSdk},     // Facebook SDK loader
    {"scorecardresearch.com", Category::Analytics},
    {"hotjar.com", Category::Analytics},
    {"segment.com", Category::Analytics},
    {"segment.io", Category::Analytics},
    {"mixpanel.com", Category::Analytics},
    {"taboola.com", Category::Advertising},
    {"outbrain.com", Category::Advertising},
    {"criteo.com", Category::Advertising},
    {"adnxs.com", Category::Advertising},  // AppNexus ad exchange
    {"coinhive.com", Category::Mining},
    {"coin-hive.com", Category::Mining},
    {"crypto-loot.com", Category::Mining},
    {"webminepool.com", Category::Mining},
    {"jsecoin.com", Category::Mining},
}};

std::string_view normalise_mode(std::string_view mode) {
    if (mode == kStrict) return kStrict;
    if (mode == kOff) return kOff;
    return kStandard;
}

Mode mode_of(std::string_view mode) {
    if (mode == kStrict) return Mode::Strict;
    if (mode == kOff) return Mode::Off;
    return Mode::Standard;
}

std::string_view mode_name(Mode mode) {
    switch (mode) {
        case Mode::Strict: return kStrict;
        case Mode::Off: return kOff;
        case Mode::Standard: break;
    }
    return kStandard;
}

namespace {

// `host` is `domain` or ends with "." + `domain`.
inline bool is_or_under(std::string_view host, std::string_view domain) noexcept {
    if (host.size() == domain.size()) return host == domain;
    return host.size() > domain.size() && host[host.size() - domain.size() - 1] == '.' && host.ends_with(domain);
}

constexpr bool is_lower_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }
// Bytes that the URL parser keeps unchanged in a domain: lower-case letters, digits, "-",
// "." and "_".
constexpr bool is_host_char(char c) { return is_lower_alnum(c) || c == '-' || c == '.' || c == '_'; }

// How the authority scan reads each byte.
enum class AuthorityByte : std::uint8_t { Other, Host, End, At, Colon };
constexpr std::array<AuthorityByte, 256> kAuthorityBytes = [] {
    std::array<AuthorityByte, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        if (is_host_char(ch)) t[c] = AuthorityByte::Host;
        else if (ch == '/' || ch == '?' || ch == '#' || ch == '\\') t[c] = AuthorityByte::End;
        else if (ch == '@') t[c] = AuthorityByte::At;
        else if (ch == ':') t[c] = AuthorityByte::Colon;
    }
    return t;
}();

// True when the URL parser would serialise `host` unchanged, given that it holds only
// bytes of is_host_char: no empty label except one trailing, no "xn--" label (IDNA checks
// those).
bool canonical_domain(std::string_view host) noexcept {
    if (host.empty() || host.front() == '.') return false;
    if (host.find("..") != std::string_view::npos) return false;
    return !host.starts_with("xn--") && host.find(".xn--") == std::string_view::npos;
}

bool ends_in_number(std::string_view host) noexcept {
    if (host.ends_with('.')) host.remove_suffix(1);
    const auto dot = host.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
    if (last.empty()) return false;
    if (std::all_of(last.begin(), last.end(), is_digit)) return true;
    if (last.starts_with("0x")) return std::all_of(last.begin() + 2, last.end(), is_hex);
    return false;
}

bool is_special_network_scheme(std::string_view s) { return s == "https" || s == "http" || s == "wss" || s == "ws"; }

inline std::string_view without_final_dots(std::string_view host) noexcept {
    while (host.ends_with('.')) host.remove_suffix(1);
    return host;
}

std::optional<std::string_view> parsed_host(std::string_view url, std::string& scratch) {
    auto parsed = url::parse(url);
    if (!parsed) return std::nullopt;
    scratch = text::ascii_lower(parsed->host_record.serialize());
    return without_final_dots(scratch);
}

}  // namespace

namespace {

inline std::uint64_t last8(std::string_view s) noexcept {
    std::uint64_t v;
    std::memcpy(&v, s.data() + s.size() - 8, 8);
    return v;
}

// The last eight bytes of every built-in domain (each is longer than that), so that most
// hosts are ruled out by integer comparisons alone.
struct BuiltinTails {
    std::array<std::uint64_t, kBuiltinDomains.size()> tail{};
    BuiltinTails() {
        for (std::size_t i = 0; i < kBuiltinDomains.size(); ++i) tail[i] = last8(kBuiltinDomains[i].domain);
    }
};

}  // namespace

const BuiltinDomain* builtin_match(std::string_view host) noexcept {
    if (host.size() < 8) return nullptr;  // every built-in domain is longer
    static const BuiltinTails tails;
    const std::uint64_t tail = last8(host);
    for (std::size_t i = 0; i < kBuiltinDomains.size(); ++i)
        if (tails.tail[i] == tail && is_or_under(host, kBuiltinDomains[i].domain)) return &kBuiltinDomains[i];
    return nullptr;
}

std::string_view request_host(std::string_view url, std::string& scratch) {
    return read_request_host(url, scratch).value_or(std::string_view{});
}

std::string comparable_host(std::string_view host) { return text::ascii_lower(without_final_dots(host)); }

std::optional<std::string_view> read_request_host(std::string_view url, std::string& scratch) {
    // Scheme: a letter, then letters, digits, "+", "-", "."; a canonical one is lower-case.
    std::size_t colon = 0;
    while (colon < url.size() && url[colon] != ':') {
        const char c = url[colon];
        if (!(is_lower_alnum(c) || c == '+' || c == '-' || c == '.')) return parsed_host(url, scratch);
        ++colon;
    }
    if (colon == 0 || colon == url.size() || is_digit(url[0])) return parsed_host(url, scratch);
    const std::string_view scheme = url.substr(0, colon);
    const std::string_view rest = url.substr(colon + 1);
    const bool has_authority = rest.starts_with("//");
    if (!is_special_network_scheme(scheme)) {
        // data:, blob:, about: and the like carry no host unless "//" follows the scheme.
        if (!has_authority && scheme != "file") return std::string_view{};
        return parsed_host(url, scratch);
    }
    if (!has_authority) return parsed_host(url, scratch);

    // One pass over the authority: the host starts after the last "@" and ends at the
    // port's ":"; the fast path takes it as it stands only when it is canonical.
    const std::string_view after = rest.substr(2);
    std::size_t host_start = 0, host_end = std::string_view::npos, end = 0;
    bool plain = true;
    for (; end < after.size(); ++end) {
        const AuthorityByte k = kAuthorityBytes[static_cast<unsigned char>(after[end])];
        if (k == AuthorityByte::Host) continue;
        if (k == AuthorityByte::End) break;
        if (k == AuthorityByte::At) {
            host_start = end + 1;
            host_end = std::string_view::npos;
            plain = true;
        } else if (k == AuthorityByte::Colon) {
            if (host_end == std::string_view::npos) host_end = end;
        } else if (host_end == std::string_view::npos) {
            plain = false;
        }
    }
    if (host_end == std::string_view::npos) host_end = end;
    if (!plain) return parsed_host(url, scratch);
    const std::string_view host = after.substr(host_start, host_end - host_start);
    if (host_end < end) {
        unsigned port_number = 0;
        for (std::size_t i = host_end + 1; i < end; ++i) {
            const char c = after[i];
            if (!is_digit(c) || port_number > 65535) return parsed_host(url, scratch);
            port_number = port_number * 10 + unsigned(c - '0');
        }
        if (port_number > 65535) return parsed_host(url, scratch);
    }
    if (!canonical_domain(host) || ends_in_number(host)) return parsed_host(url, scratch);
    return without_final_dots(host);
}

std::string first_party_host(std::string_view url) {
    std::string scratch;
    return std::string(request_host(url, scratch));
}

bool should_block(Mode mode, std::string_view first_party, std::string_view host, const HostSet* listed) noexcept {
    if (mode == Mode::Off || host.empty()) return false;
    if (builtin_match(host)) return true;
    if (listed && listed->contains(host)) return true;
    return mode == Mode::Strict && !is_or_under(host, first_party);
}

void remember_host(std::deque<std::string>& recent, std::string_view host) {
    if (std::find(recent.begin(), recent.end(), host) != recent.end()) return;
    recent.emplace_front(host);
    if (recent.size() > kMaxRecentHosts) recent.resize(kMaxRecentHosts);
}

bool RequestFilter::check(std::string_view url, const EngineHost& engine_host) const {
    // Locks in this order, each released before the next: modes, host set, counters, recent.
    const auto looked_up = state_->modes.with([&](const ShieldModes& modes) {
        const auto it = modes.find(tab_id_);
        return it == modes.end() ? Mode::Standard : mode_of(it->second);
    });
    const Mode mode = looked_up ? *looked_up : Mode::Standard;
    if (mode == Mode::Off) return false;

    std::string scratch;
    const auto read = read_request_host(url, scratch);
    std::string engine_text;
    std::string_view host;
    bool block = false;
    if (read) {
        host = *read;
    } else {
        // An address this side cannot read: strict mode fails closed; otherwise the
        // engine's own host text is judged like any other.
        if (engine_host) engine_text = comparable_host(engine_host());
        host = engine_text;
        block = mode == Mode::Strict;
    }
    if (host.empty() && !block) return false;

    if (!block) {
        // The list is probed under its lock; an unusable list blocks nothing beyond the rest.
        const auto decided = state_->host_set.with(
            [&](const ShieldHostSet& set) { return should_block(mode, first_party_, host, set.get()); });
        block = decided ? *decided : should_block(mode, first_party_, host, nullptr);
    }
    if (!block) return false;

    (void)state_->counters.with([&](ShieldCounters& counters) {
        auto it = counters.find(tab_id_);
        if (it == counters.end()) it = counters.emplace(tab_id_, 0).first;
        ++it->second;
    });
    (void)state_->recent_hosts.with([&](ShieldRecentHosts& recent) {
        auto it = recent.find(tab_id_);
        if (it == recent.end()) it = recent.emplace(tab_id_, std::deque<std::string>{}).first;
        if (!host.empty()) remember_host(it->second, host);
    });
    return true;
}

}  // namespace vantrel::shield
