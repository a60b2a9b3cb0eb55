#pragma once
// HTTP client: one request in, one response (or one error sentence) out.
//
// Callers talk to the abstract Client so that command handlers can be tested with a fake;
// make_curl_client() returns the libcurl backend; libcurl is loaded and its global state made by
// the first request (thread-safe with libcurl >= 7.84), or up front by http::global_init().
//
//   auto client = http::make_curl_client();
//   http::Request req = http::Request::get(url);
//   req.user_agent = std::string(config::kUserAgent);
//   req.timeout = http::Timeout::per_read(std::chrono::seconds(45));
//   req.max_body_bytes = 67'108'864;
//   req.over_cap_message = "Download exceeds 67108864 bytes safety limit.";
//   req.on_head = [&](const http::ResponseHead& head) -> Status { ... check head.status ... };
//   req.on_body = [&](std::string_view chunk) -> Status { ... write chunk ... };
//   auto res = client->send(req);
//   TRY(res);  // curl's own text, a time-out sentence, or the handler's own error, unchanged
//
// Failures the client reports itself:
//   - curl's error buffer text, passed through (connection refused, TLS, DNS, the
//     whole-exchange time-out "Operation timed out after ...", refused redirect schemes);
//   - "The request timed out: no response within <n> milliseconds." and
//     "The request timed out: the response stalled for <n> milliseconds." (per-read style);
//   - the request's over_cap_message when the body is larger than max_body_bytes;
//   - a handler's own error, unchanged;
//   - a few sentences about malformed requests (line breaks in headers and the like).
// A status of 400 or above is not a failure: the caller decides, with status_text().
// Secrets (bearer tokens, secret headers) never appear in any error text.
//
// Tests of callers: testing/fake_client.h scripts replies without a network (same head, cap
// and body rules as the curl backend); testing/loopback_server.h serves scripted replies on
// 127.0.0.1 for tests that need real time-outs. Both are in the vantrel_http_testing library.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace vantrel::http {

// Initialises libcurl for the whole process, once; later calls only report how that went.
// send() calls it first.
Status global_init();

// "<code> <reason phrase>" from the fixed table below, or "<code> <unknown status code>".
// The server's own status line is never used.
//
// The table (IANA registry; classic phrases):
//   100 Continue, 101 Switching Protocols, 102 Processing, 103 Early Hints,
//   200 OK, 201 Created, 202 Accepted, 203 Non-Authoritative Information, 204 No Content,
//   205 Reset Content, 206 Partial Content, 207 Multi-Status, 208 Already Reported, 226 IM Used,
//   300 Multiple Choices, 301 Moved Permanently, 302 Found, 303 See Other, 304 Not Modified,
//   305 Use Proxy, 307 Temporary Redirect, 308 Permanent Redirect,
//   400 Bad Request, 401 Unauthorized, 402 Payment Required, 403 Forbidden, 404 Not Found,
//   405 Method Not Allowed, 406 Not Acceptable, 407 Proxy Authentication Required,
//   408 Request Timeout, 409 Conflict, 410 Gone, 411 Length Required, 412 Precondition Failed,
//   413 Payload Too Large, 414 URI Too Long, 415 Unsupported Media Type,
//   416 Range Not Satisfiable, 417 Expectation Failed, 418 I'm a teapot,
//   421 Misdirected Request, 422 Unprocessable Entity, 423 Locked, 424 Failed Dependency,
//   425 Too Early, 426 Upgrade Required, 428 Precondition Required, 429 Too Many Requests,
//   431 Request Header Fields Too Large, 451 Unavailable For Legal Reasons,
//   500 Internal Server Error, 501 Not Implemented, 502 Bad Gateway, 503 Service Unavailable,
//   504 Gateway Timeout, 505 HTTP Version Not Supported, 506 Variant Also Negotiates,
//   507 Insufficient Storage, 508 Loop Detected, 510 Not Extended,
//   511 Network Authentication Required.
std::string status_text(int code);

// The bare reason phrase, or nothing for a code outside the table.
std::optional<std::string_view> reason_phrase(int code);

enum class Method { get, head, post, put, patch, del };

// How long an exchange may take.
struct Timeout {
    enum class Style {
        // One bound on the whole exchange: connect, send, response and the whole body.
        whole_exchange,
        // A bound for the response to start arriving (connecting included), then the same
        // bound again for every read: the idle timer restarts on every received chunk.
        per_read,
    };
    Style style = Style::whole_exchange;
    std::chrono::milliseconds bound{30'000};

    static Timeout whole_exchange(std::chrono::milliseconds bound) { return {Style::whole_exchange, bound}; }
    static Timeout per_read(std::chrono::milliseconds bound) { return {Style::per_read, bound}; }
};

enum class Redirects {
    follow,  // up to 10 hops, only to http and https (never when the request carries a secret)
    refuse,  // a 3xx response is returned as it is
};

// What happens when a body grows past max_body_bytes.
enum class OverCap {
    fail,      // the request fails with over_cap_message
    truncate,  // the first max_body_bytes bytes are kept, the rest is not read; Response::truncated
};

struct Header {
    std::string name;
    std::string value;
};

// Status, headers and announced length, known before the first body byte.
struct ResponseHead {
    int status = 0;
    std::vector<Header> headers;                  // names lower-cased, in arrival order
    std::optional<std::uint64_t> content_length;  // the announced length, when known exactly

    // The first header of that name (any case), or nothing.
    std::optional<std::string_view> header(std::string_view name) const;
};

struct Response : ResponseHead {
    std::string body;              // empty when the body went to Request::on_body
    std::uint64_t body_bytes = 0;  // body bytes delivered (kept or handed to on_body)
    bool truncated = false;        // OverCap::truncate cut the body
};

// Called once, after the final response's headers and before any body byte (also for a
// response without a body). An error stops the exchange; send() returns it unchanged.
using HeadHandler = std::function<Status(const ResponseHead& head)>;
// Called for every body chunk as it arrives, never with more than the cap allows. An error
// stops the exchange; send() returns it unchanged.
using BodyHandler = std::function<Status(std::string_view chunk)>;

// Bodies are bounded by default; callers with a larger (or smaller) bound set their own.
inline constexpr std::uint64_t default_max_body_bytes = 64ull * 1024 * 1024;

struct Request {
    Method method = Method::get;
    std::string url;  // http or https only
    std::string user_agent;
    // Sent as "Authorization: Bearer <token>"; a request with a bearer carries a secret.
    std::string bearer;
    std::vector<Header> headers;  // custom headers, sent as given
    std::string body;             // request body (JSON text or bytes)
    std::string content_type;     // sent with the body when not empty

    Timeout timeout;
    std::uint64_t max_body_bytes = default_max_body_bytes;
    OverCap over_cap = OverCap::fail;
    // Error sentence for OverCap::fail; empty means "The response body is larger than <n> bytes."
    std::string over_cap_message;

    Redirects redirects = Redirects::follow;
    // Set when a custom header holds a key or token (a bearer sets it implicitly): redirects
    // are then never followed, whatever `redirects` says.
    bool carries_secret = false;

    // Trust anchors for this request in place of the system's (a PEM file), and host names
    // pinned to an address ("host:port:address"). The program never sets them; tests use them
    // to reach a TLS server on the loopback interface under the real host name.
    std::string ca_file;
    std::vector<std::string> resolve;

    HeadHandler on_head;  // optional
    BodyHandler on_body;  // optional: when set, the body is streamed to it and not kept

    bool has_secret() const { return carries_secret || !bearer.empty(); }

    static Request get(std::string url);
    // POST with a JSON text body and content type "application/json".
    static Request post_json(std::string url, std::string json);
};

class Client {
public:
    virtual ~Client() = default;
    // Performs one exchange. Safe to call from several threads at once on the curl backend.
    virtual Result<Response> send(const Request& request) = 0;
};

// The libcurl backend: one easy handle per call, no state shared between calls.
std::unique_ptr<Client> make_curl_client();

}  // namespace vantrel::http
