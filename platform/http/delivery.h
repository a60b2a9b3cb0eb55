#pragma once
// How a response reaches the caller, whatever the transport: the head handler first, then
// the byte cap (announced length, then running total), then the body handler or the kept
// body. Shared by the curl backend and the fake client so both follow the same rules.
#include <optional>
#include <string_view>

#include "platform/http/http.h"

namespace vantrel::http {

class Delivery {
public:
    explicit Delivery(const Request& request) : req_(request) {}

    enum class Flow {
        more,    // keep reading
        done,    // stop reading; the exchange succeeds (body cut by OverCap::truncate)
        failed,  // stop reading; failure() says why
    };

    // The response being built; the transport fills status, headers and content_length
    // before head().
    Response& response() { return response_; }
    bool head_delivered() const { return head_delivered_; }

    // Hands the head to the caller and refuses an announced length above the cap.
    Flow head();
    // One body chunk as received; calls head() first if that has not happened yet.
    Flow body(std::string_view chunk);

    // Records the first reason to stop; later ones are ignored.
    void fail(Error e) {
        if (!failure_) failure_ = std::move(e);
    }
    const std::optional<Error>& failure() const { return failure_; }

private:
    Error over_cap_error() const;

    const Request& req_;
    Response response_;
    bool head_delivered_ = false;
    std::optional<Error> failure_;
};

}  // namespace vantrel::http
