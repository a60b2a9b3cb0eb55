#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests. Each connection is
// served on its own thread: the request is read, handed to the test's handler, and the
// Reply it returns is played out byte by byte, pauses included, then the connection closes.
//
//   http::testing::LoopbackServer server([](const ReceivedRequest& req) {
//       return Reply(200).header("Content-Type", "text/plain").body("hello").delay_head(300ms);
//   });
//   client->send(http::Request::get(server.url("/file")));
//
// Pauses end early when the server is destroyed, so a test never waits for a script that
// outlives it.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::http::testing {

using std::chrono::milliseconds;

struct ReceivedRequest {
    std::string method;
    std::string target;                                        // as on the request line, e.g. "/path?q=1"
    std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased
    std::string body;

    std::optional<std::string> header(std::string_view lower_name) const;
};

class Reply {
public:
    explicit Reply(int status = 200);

    // Reason phrase on the status line (default "Scripted"), to show it is never echoed.
    Reply& reason(std::string text);
    Reply& header(std::string name, std::string value);
    Reply& body(std::string bytes);
    // Send no Content-Length: the body ends when the connection closes (or with the last
    // chunk when chunked).
    Reply& no_length();
    // Announce this Content-Length whatever the body's real size.
    Reply& announce_length(std::uint64_t length);
    // Transfer-Encoding: chunked, in chunks of this many bytes.
    Reply& chunked(std::size_t chunk_bytes);
    // Wait this long before the first byte of the response.
    Reply& delay_head(milliseconds pause);
    // Send the body in pieces of `piece_bytes`, pausing `gap` between pieces.
    Reply& trickle(std::size_t piece_bytes, milliseconds gap);
    // After `body_bytes` bytes of the body, fall silent for `pause` once.
    Reply& stall(std::size_t body_bytes, milliseconds pause);

    // The reply as a sequence of writes and pauses.
    struct Step {
        std::string bytes;
        milliseconds pause{0};  // taken before the bytes are written
    };
    std::vector<Step> script() const;

private:
    int status_;
    std::string reason_ = "Scripted";
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string body_;
    bool send_length_ = true;
    std::optional<std::uint64_t> announced_;
    std::size_t chunk_bytes_ = 0;  // 0: not chunked
    milliseconds head_delay_{0};
    std::size_t piece_bytes_ = 0;
    milliseconds gap_{0};
    std::optional<std::size_t> stall_at_;
    milliseconds stall_pause_{0};
};

// A certificate and its key for a TLS server, as PEM files.
struct TlsIdentity {
    std::string certificate_file;
    std::string key_file;
};

// Writes a fresh self-signed certificate (its own trust anchor) for `host` and its key into
// `folder`; clients trust it through the certificate file.
TlsIdentity make_test_identity(const std::string& folder, const std::string& host);

class LoopbackServer {
public:
    using Handler = std::function<Reply(const ReceivedRequest&)>;

    explicit LoopbackServer(Handler handler);
    // Speaks HTTPS with this identity.
    LoopbackServer(Handler handler, TlsIdentity tls);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>" (or https) followed by `path`.
    std::string url(std::string_view path = "/") const;
    // Every request received so far, in arrival order.
    std::vector<ReceivedRequest> requests() const;

private:
    LoopbackServer(Handler handler, bool);  // binds; the public constructors start serving
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::http::testing
