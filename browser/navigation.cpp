#include "browser/navigation.h"

#include "platform/text/text.h"
#include "platform/url/url.h"
#include "shell/config.h"

namespace vantrel::browser {
namespace {

constexpr std::string_view kTitlePrefix = "Corvella Browser - ";
constexpr size_t kMaxNameChars = 40;

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool is_scheme_char(char c) { return is_ascii_alnum(c) || c == '+' || c == '-' || c == '.'; }

bool starts_with_web_prefix(std::string_view t) { return t.starts_with("http://") || t.starts_with("https://"); }

// "." somewhere and no space anywhere: a bare host name, not a search.
bool looks_like_host(std::string_view t) {
    return t.find('.') != std::string_view::npos && t.find(' ') == std::string_view::npos;
}

// The scheme word of an address as the webview reports it, lower-cased ("" when none).
std::string scheme_of(std::string_view address) {
    const size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    for (size_t i = 0; i < colon; ++i)
        if (!is_scheme_char(address[i])) return {};
    return text::ascii_lower(address.substr(0, colon));
}

}  // namespace

std::string_view brave_search_origin() { return config::kBraveSearchOrigin; }
std::string_view duckduckgo_origin() { return config::kDuckDuckGoOrigin; }

namespace {

// The first `max` bytes, backed up to the start of a UTF-8 sequence.
std::string_view cut_at_character(std::string_view s, std::size_t max) {
    if (s.size() <= max) return s;
    std::size_t end = max;
    while (end > 0 && end > max - 4 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

}  // namespace

Result<std::string> tab_address(std::string_view input) {
    if (input.size() > kMaxAddressInputBytes) return error(std::string(kAddressTooLong));
    const std::string t = text::trim_white_space(input);
    const std::string_view tv = t;

    // An explicit scheme: everything before the first ":" is made of scheme characters.
    if (const size_t colon = tv.find(':'); colon != std::string_view::npos) {
        const std::string_view prefix = tv.substr(0, colon);
        bool is_scheme = true;
        for (char c : prefix) is_scheme = is_scheme && is_scheme_char(c);
        if (is_scheme) {
            const std::string lower = text::ascii_lower(prefix);
            if (lower != "http" && lower != "https") return error(std::string(kOnlyWebPagesInTabs));
        }
    }

    std::string candidate;
    if (starts_with_web_prefix(tv)) candidate = t;
    else if (looks_like_host(tv)) candidate = "https://" + t;
    else candidate = std::string(brave_search_origin()) + "/search?q=" + url::form::encode(t);

    auto parsed = url::parse(candidate);
    TRY(parsed);
    if (parsed->scheme != "http" && parsed->scheme != "https") return error(std::string(kOnlyWebPagesInTabs));
    return parsed->href();
}

std::string search_or_address(std::string_view input) {
    if (input.size() > kMaxAddressInputBytes) input = cut_at_character(input, kMaxAddressInputBytes);
    const std::string t = text::trim_white_space(input);
    if (t.empty()) return std::string(duckduckgo_origin());
    if (starts_with_web_prefix(t)) return t;
    if (looks_like_host(t)) return "https://" + t;
    return std::string(duckduckgo_origin()) + "/?q=" + url::form::encode(t);
}

std::string page_host(std::string_view address) {
    auto parsed = url::parse(address);
    if (!parsed) return {};
    return text::ascii_lower(parsed->hostname());
}

std::string native_page_name(std::string_view host) {
    if (host.empty()) return "page";
    std::string name;
    name.reserve(host.size());
    // One "-" per character, whatever its encoded length.
    for (size_t i = 0; i < host.size();) {
        const auto d = text::decode_utf8(host, i);
        name += (d.length == 1 && is_ascii_alnum(host[i])) ? host[i] : '-';
        i += d.length ? d.length : 1;
    }
    const size_t first = name.find_first_not_of('-');
    if (first == std::string::npos) return "site";
    const size_t last = name.find_last_not_of('-');
    name = name.substr(first, last - first + 1).substr(0, kMaxNameChars);
    return name;
}

Result<NativePagePlan> plan_native_page(std::string_view input, int64_t now_ms) {
    if (input.size() > kMaxAddressInputBytes) return error(std::string(kAddressTooLong));
    const std::string address = search_or_address(input);
    if (address.size() <= 7 || !address.starts_with("https://")) return error(std::string(kNativeOnlyHttps));
    auto parsed = url::parse(address);
    TRY(parsed);
    const std::string host = parsed->hostname();
    NativePagePlan plan;
    plan.label = "page-" + native_page_name(host) + "-" + std::to_string(now_ms);
    plan.url = parsed->href();
    plan.title = std::string(kTitlePrefix) + (host.empty() ? std::string("secure page") : host);
    return plan;
}

Result<std::string> official_external_address(std::string_view input, std::string_view vendor_origin) {
    if (input.size() > kMaxAddressInputBytes) return error(std::string(kAddressTooLong));
    auto parsed = url::parse(text::trim_white_space(input));
    TRY(parsed);
    if (parsed->scheme != "https") return error(std::string(kExternalOnlyHttps));
    auto vendor = url::parse(vendor_origin);
    if (!vendor || vendor->host_record.kind == url::HostKind::Null || parsed->host_record != vendor->host_record)
        return error(std::string(kExternalOnlyVendorHost));
    const std::string path = parsed->pathname();
    if (path != "/" && !path.starts_with("/downloads/")) return error(std::string(kExternalOnlyDownloads));
    return parsed->href();
}

TabNavigation decide_tab_navigation(std::string_view address) {
    const std::string scheme = scheme_of(address);
    if (scheme == "http" || scheme == "https" || scheme == "about") return {TabNavigation::Action::Allow};
    return {TabNavigation::Action::Cancel};
}

bool native_page_allows(std::string_view address) {
    const std::string scheme = scheme_of(address);
    return scheme == "https" || scheme == "about";
}

}  // namespace vantrel::browser
