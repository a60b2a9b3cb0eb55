/*
 * Fetches a web page and turns it into a JSON clip holding the address, a title, plain text and
 * the raw HTML. html_to_text first removes whole script, style, noscript and svg elements, then
 * drops tags, collapses white space, decodes four entities and stops near a byte limit. page_title
 * runs the title element's content through the same cleaning. capture_page checks the input with
 * the caller's address rule, refuses a non-2xx status as soon as the head arrives, and refuses a
 * body that is not valid UTF-8.
 */
#include "ai/capture.h"

#include "platform/text/text.h"

namespace vantrel::ai {
namespace {

// These elements are dropped together with their content, not just their tags.
constexpr std::string_view kRemovedElements[] = {"script", "style", "noscript", "svg"};

// One removal pass. Matches are searched in an ASCII-lower copy of the pass's input. A
// removed element becomes one space, so no later match can reach back across it and the
// search simply goes on after it; an unclosed element cuts the text off.
std::string remove_element(std::string_view text, std::string_view name) {
    // Positions found in lower are used to cut text, so the lower copy must keep every byte at the
    // same offset.
    const std::string lower = text::ascii_lower(text);
    // The open tag is matched without its closing bracket, so attributes such as <script src=...>
    // still match.
    const std::string open = "<" + std::string(name);
    const std::string close = "</" + std::string(name) + ">";
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t start = lower.find(open, pos);
        if (start == std::string::npos) {
            out.append(text.substr(pos));
            return out;
        }
        out.append(text.substr(pos, start - pos));
        const std::size_t end = lower.find(close, start);
        if (end == std::string::npos) return out;
        out.push_back(' ');
        // For example, a<script>x</script>b becomes "a b".
        pos = end + close.size();
    }
}

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    // When nothing matches, the string is left as it is and no copy is made.
    if (s.find(from) == std::string::npos) return;
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = s.find(from, pos);
        if (at == std::string::npos) break;
        out.append(s, pos, at - pos);
        out.append(to);
        pos = at + from.size();
    }
    out.append(s, pos, std::string::npos);
    s = std::move(out);
}

}  // namespace

std::string html_to_text(std::string_view html, std::size_t limit) {
    std::string cleaned(html);
    // The passes run in this order, each on the previous pass's output.
    for (std::string_view name : kRemovedElements) cleaned = remove_element(cleaned, name);

    std::string out;
    // The loop stops once out reaches limit, so only the last character appended can take it past
    // limit.
    out.reserve(std::min(cleaned.size(), limit + 4));
    bool in_tag = false;
    // Starting as if after a space drops leading white space.
    bool last_space = true;
    for (std::size_t pos = 0; pos < cleaned.size();) {
        const text::Decoded d = text::decode_utf8(cleaned, pos);
        const std::string_view ch(cleaned.data() + pos, d.length);
        pos += d.length;
        if (ch == "<") {
            in_tag = true;
            continue;
        }
        if (ch == ">") {
            // A tag end becomes one space, so <p>a</p><p>b</p> gives "a b" instead of "ab".
            if (!last_space) out.push_back(' ');
            last_space = true;
            in_tag = false;
            continue;
        }
        if (in_tag) continue;
        // Invalid bytes are kept as they are rather than treated as white space.
        if (d.valid && text::is_white_space(d.scalar)) {
            if (last_space) continue;
            out.push_back(' ');
            last_space = true;
        } else {
            out.append(ch);
            last_space = false;
        }
        if (out.size() >= limit) break;
    }

    // Entities are decoded after tags are dropped, so a decoded &lt; cannot start a tag.
    replace_all(out, "&nbsp;", " ");
    replace_all(out, "&amp;", "&");
    replace_all(out, "&lt;", "<");
    replace_all(out, "&gt;", ">");

    std::string joined;
    joined.reserve(out.size());
    // Splitting and rejoining trims both ends and collapses runs of spaces, including those made
    // from &nbsp;.
    for (const std::string& word : text::split_white_space(out)) {
        if (!joined.empty()) joined.push_back(' ');
        joined += word;
    }
    return joined;
}

std::string page_title(std::string_view html) {
    const std::string lower = text::ascii_lower(html);
    const std::size_t open = lower.find("<title");
    if (open == std::string::npos) return {};
    // This is the > that ends the opening title tag, so attributes are skipped.
    const std::size_t gt = lower.find('>', open);
    if (gt == std::string::npos) return {};
    const std::size_t close = lower.find("</title>", gt + 1);
    if (close == std::string::npos) return {};
    // The title's inner HTML is cleaned like the body but capped at kTitleLimit.
    return html_to_text(html.substr(gt + 1, close - gt - 1), kTitleLimit);
}

Result<Json> capture_page(http::Client& client, std::string_view input, const AddressRule& rule) {
    // The rule turns the input into the address to fetch or fails the capture.
    auto address = rule(input);
    TRY(address);
    const std::string href = std::move(*address);

    http::Request req = http::Request::get(href);
    req.user_agent = std::string(kClipperUserAgent);
    req.timeout = http::Timeout::per_read(kCaptureTimeout);
    req.redirects = http::Redirects::follow;
    req.max_body_bytes = kCaptureMaxBytes;
    req.over_cap = http::OverCap::truncate;
    // status stays 0 until a head arrives, which is how the error path tells a failed connection
    // from a failed status or body.
    int status = 0;
    // The status is judged before any body byte is read.
    req.on_head = [&status](const http::ResponseHead& head) -> Status {
        status = head.status;
        if (head.status < 200 || head.status > 299)
            return error("Capture request failed with HTTP " + http::status_text(head.status) + ".");
        return {};
    };
    auto res = client.send(req);
    if (!res) {
        // Before any response the request failed; after the head it is the status check or
        // the body read that failed, and those speak for themselves.
        if (status == 0) return error("Capture request failed: " + res.error());
        return error(res.error());
    }
    if (!text::is_valid_utf8(res->body)) return error(std::string(kNotUtf8));

    std::string title = page_title(res->body);
    std::string body_text = html_to_text(res->body, kTextLimit);
    // Without a title, the clip falls back to the host name, or to "Web clip" when the address
    // yields none.
    if (title.empty()) {
        auto parsed = url::parse(href);
        const std::string host = parsed ? parsed->hostname() : std::string();
        title = host.empty() ? "Web clip" : host;
    }
    // The description is always empty here.
    return Json{{"url", href},
                {"title", std::move(title)},
                {"description", ""},
                {"text", std::move(body_text)},
                {"html", std::move(res->body)}};
}

}  // namespace vantrel::ai
