#pragma once
// Page capture: the address is fetched again with a cookie-less client of our own and the
// title and plain text are derived from its HTML.
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "ai/common.h"
#include "platform/http/http.h"
#include "platform/url/url.h"

namespace vantrel::ai {

inline constexpr std::string_view kClipperUserAgent = "Corvella-Browser-Clipper/1.0";
inline constexpr auto kCaptureTimeout = std::chrono::milliseconds(25'000);
inline constexpr std::size_t kCaptureMaxBytes = 1'500'000;
inline constexpr std::size_t kTitleLimit = 220;
inline constexpr std::size_t kTextLimit = 60'000;
inline constexpr std::string_view kNotUtf8 = "The page could not be read: its bytes are not valid UTF-8 text.";

// Turns the workspace's input into the serialised address to fetch: the browser's tab rule
// (browser::tab_address), so a capture reaches exactly what a tab would load.
using AddressRule = std::function<Result<std::string>(std::string_view input)>;

// Plain text of an HTML fragment: script, style, noscript and svg elements removed, tags
// stripped, white space folded, the output stopped once it holds `limit` bytes, four
// entities decoded, words joined by single spaces.
std::string html_to_text(std::string_view html, std::size_t limit);

// The text of the first title element (limit 220), or "" when there is none.
std::string page_title(std::string_view html);

// browser_capture_page: {"url", "title", "description", "text", "html"}.
Result<Json> capture_page(http::Client& client, std::string_view input, const AddressRule& rule);

}  // namespace vantrel::ai
