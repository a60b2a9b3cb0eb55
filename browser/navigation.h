#pragma once
// Address rules of the browser: what a tab may load, what the address bar's
// search-or-address rule produces, the native page window's name, label and title, the
// official-link check for the system browser, and the per-navigation decisions of tab
// pages and native page windows. Pure functions; nothing here touches a webview.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vantrel::browser {

inline constexpr std::string_view kOnlyWebPagesInTabs = "Only HTTP and HTTPS pages can be opened in a browser tab.";
inline constexpr std::string_view kNativeOnlyHttps =
    "Native browsing only opens HTTPS pages. Use search results or an HTTPS URL.";
inline constexpr std::string_view kExternalOnlyHttps = "Only HTTPS update links can be opened.";
inline constexpr std::string_view kExternalOnlyVendorHost = "Only official Corvella update links can be opened.";
inline constexpr std::string_view kExternalOnlyDownloads = "Only official Corvella download links can be opened.";

// The engine loads no address longer than 2 MiB, so no input longer than that is worked
// on: it is refused (or, where a rule never fails, cut) before any parsing.
inline constexpr std::size_t kMaxAddressInputBytes = 2u << 20;
inline constexpr std::string_view kAddressTooLong = "The address is too long.";

// Search pages and the vendor host, fixed at build time.
std::string_view brave_search_origin();  // "https://search.brave.com"
std::string_view duckduckgo_origin();    // "https://duckduckgo.com"

// The tab rule: trims the input, refuses explicit schemes other than http/https (a host
// followed by ":port" counts as a scheme), adds "https://" to a bare host, turns anything
// else into a search, then parses. Returns the serialised address.
Result<std::string> tab_address(std::string_view input);

// The search-or-address rule of the address bar and native pages. Never parses, never
// fails: an input over the bound is cut to it first.
std::string search_or_address(std::string_view input);

// The lower-cased host of an address ("" when it has none or does not parse).
std::string page_host(std::string_view address);

// A native page window for one HTTPS page.
struct NativePagePlan {
    std::string label;  // "page-" + name + "-" + now
    std::string url;    // the parsed address, serialised
    std::string title;  // "Corvella Browser - " + host
};
Result<NativePagePlan> plan_native_page(std::string_view input, int64_t now_ms);

// The name part of a native page label: the host with every character outside
// [A-Za-z0-9] replaced by "-", "-" trimmed from both ends, at most 40 characters;
// "page" when there is no host, "site" when nothing remains.
std::string native_page_name(std::string_view host);

// The official-link check of the system-browser hand-over. Returns the address to hand
// over (normalised) or the refusal.
Result<std::string> official_external_address(std::string_view input, std::string_view vendor_origin);

// What a tab page does with a top-level navigation.
struct TabNavigation {
    enum class Action { Allow, Cancel } action = Action::Cancel;
};
TabNavigation decide_tab_navigation(std::string_view address);

// A native page window allows https and about only; everything else is cancelled.
bool native_page_allows(std::string_view address);

}  // namespace vantrel::browser
