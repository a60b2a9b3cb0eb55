/*
 * Applies a request's head handler, byte cap and body handler in a fixed order for any transport.
 * head() runs once, and body() triggers it first when needed. Every refusal is recorded through
 * fail() before Flow::failed is returned.
 */
#include "platform/http/delivery.h"

#include <algorithm>

namespace vantrel::http {

Delivery::Flow Delivery::head() {
    head_delivered_ = true;
    if (req_.on_head) {
        Status s = req_.on_head(response_);
        if (!s) {
            fail(error(s.error()));
            return Flow::failed;
        }
    }
    // HEAD responses announce a length without sending a body, so they skip this check; truncate
    // waits for the actual bytes.
    if (req_.method != Method::head && req_.over_cap == OverCap::fail && response_.content_length &&
        *response_.content_length > req_.max_body_bytes) {
        fail(over_cap_error());
        return Flow::failed;
    }
    return Flow::more;
}

Delivery::Flow Delivery::body(std::string_view chunk) {
    if (!head_delivered_ && head() == Flow::failed) return Flow::failed;
    // Saturating subtraction: once body_bytes has reached the cap, room is 0.
    const std::uint64_t room = req_.max_body_bytes - std::min(req_.max_body_bytes, response_.body_bytes);
    bool cut = false;
    if (chunk.size() > room) {
        if (req_.over_cap == OverCap::fail) {
            fail(over_cap_error());
            return Flow::failed;
        }
        // With a cap of 100, 90 bytes so far and a chunk of 25, room is 10: the first 10 bytes are
        // kept and the body is marked truncated.
        chunk = chunk.substr(0, static_cast<std::size_t>(room));
        cut = true;
    }
    if (!chunk.empty()) {
        if (req_.on_body) {
            Status s = req_.on_body(chunk);
            if (!s) {
                fail(error(s.error()));
                return Flow::failed;
            }
        } else {
            response_.body.append(chunk);
        }
        response_.body_bytes += chunk.size();
    }
    if (cut) {
        response_.truncated = true;
        return Flow::done;
    }
    return Flow::more;
}

Error Delivery::over_cap_error() const {
    if (!req_.over_cap_message.empty()) return error(req_.over_cap_message);
    return error("The response body is larger than " + std::to_string(req_.max_body_bytes) + " bytes.");
}

}  // namespace vantrel::http
