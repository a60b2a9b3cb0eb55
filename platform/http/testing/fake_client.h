#pragma once
// An http::Client for unit tests of code that makes requests: the test scripts each reply
// (or a transport failure) and reads back the requests that were made. Replies go through
// the same head, cap and body rules as the curl backend, so handlers, caps and announced
// lengths behave as in production; time-outs and redirects are not simulated.
//
//   http::testing::FakeClient fake([](const http::Request& req) {
//       return FakeReply{.status = 404};
//   });
//   run_command_under_test(fake);
//   EXPECT_EQ(fake.requests().at(0).url, "https://...");
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/http.h"

namespace vantrel::http::testing {

struct FakeReply {
    int status = 200;
    std::vector<Header> headers;      // names as the test writes them; lower-cased on delivery
    std::vector<std::string> chunks;  // the body, in the pieces the handler should see
    // Announced length; by default the sum of the chunks. Use announce_none for "no length".
    std::optional<std::uint64_t> content_length;
    bool announce_none = false;
    // A transport failure instead of a response (for example a time-out text).
    std::optional<std::string> failure;
};

class FakeClient final : public Client {
public:
    using Script = std::function<FakeReply(const Request&)>;

    explicit FakeClient(Script script) : script_(std::move(script)) {}

    Result<Response> send(const Request& request) override;

    // Every request sent so far, without its handlers.
    std::vector<Request> requests() const;

private:
    Script script_;
    mutable std::mutex mu_;
    std::vector<Request> sent_;
};

}  // namespace vantrel::http::testing
