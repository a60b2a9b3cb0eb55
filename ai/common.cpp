/*
 * Shared helpers: JSON decoding that turns exceptions into error results, provider-name
 * normalisation, and a loopback test on serialised URL hosts.
 */
#include "ai/common.h"

#include "platform/text/text.h"

namespace vantrel::ai {

Result<Json> decode_json(std::string_view body) {
    // Every exception becomes an error result, so no caller sees a throw; only parse_error carries
    // the byte offset.
    try {
        return Json::parse(body.begin(), body.end());
    } catch (const Json::parse_error& e) {
        return error("The response body could not be decoded as JSON (stopped at byte " + std::to_string(e.byte) +
                     ").");
    } catch (const std::exception&) {
        return error("The response body could not be decoded as JSON.");
    }
}

std::string normalise_provider(std::string_view provider) {
    return text::unicode_lower(text::trim_white_space(provider));
}

bool is_loopback_host(std::string_view host) {
    if (host == "localhost" || host == "[::1]") return true;
    // Serialised IPv4 hosts are always four dotted decimals.
    if (host.rfind("127.", 0) != 0) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    return dots == 3;
}

}  // namespace vantrel::ai
