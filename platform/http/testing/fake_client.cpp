/*
 * Answers each request from the test's script instead of the network. The request is recorded
 * without its handlers, then the scripted reply is fed through a Delivery built from that request,
 * so head and body handlers and byte caps run the same delivery path; a scripted failure returns
 * before anything is delivered.
 */
#include "platform/http/testing/fake_client.h"

#include <cctype>

#include "platform/http/delivery.h"

namespace vantrel::http::testing {

Result<Response> FakeClient::send(const Request& request) {
    {
        Request copy = request;
        // The recorded copy drops the callbacks, which may point at test objects that are gone
        // when requests() is read.
        copy.on_head = nullptr;
        copy.on_body = nullptr;
        std::lock_guard lock(mu_);
        sent_.push_back(std::move(copy));
    }
    FakeReply reply = script_(request);
    if (reply.failure) return error(*reply.failure);

    Delivery delivery(request);
    Response& r = delivery.response();
    r.status = reply.status;
    for (Header h : reply.headers) {
        for (char& c : h.name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        r.headers.push_back(std::move(h));
    }
    if (!reply.announce_none) {
        std::uint64_t total = 0;
        for (const std::string& c : reply.chunks) total += c.size();
        // Explicit content_length wins over the chunk total: chunks of 3 and 4 bytes announce 7
        // unless it is set; announce_none leaves the length untouched.
        r.content_length = reply.content_length.value_or(total);
    }
    if (delivery.head() == Delivery::Flow::failed) return *delivery.failure();
    if (request.method != Method::head) {
        for (const std::string& chunk : reply.chunks) {
            const Delivery::Flow flow = delivery.body(chunk);
            if (flow == Delivery::Flow::failed) return *delivery.failure();
            if (flow == Delivery::Flow::done) break;
        }
    }
    return std::move(delivery.response());
}

std::vector<Request> FakeClient::requests() const {
    std::lock_guard lock(mu_);
    return sent_;
}

}  // namespace vantrel::http::testing
