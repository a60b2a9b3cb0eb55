/*
 * Exercises the curl-backed HTTP client end to end against LoopbackServer, plus the shared
 * byte-cap rules through both curl and FakeClient. Each test scripts server replies, sends
 * requests, and checks what the server received, what handlers saw, the returned response or error
 * text, and elapsed times. Table-driven cases run in a loop under SCOPED_TRACE, often with a fresh
 * server per case. main runs the library's global_init before any test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <thread>
#include <filesystem>
#include <stdlib.h>

#include "platform/http/http.h"
#include "platform/http/testing/fake_client.h"
#include "platform/http/testing/loopback_server.h"

namespace vantrel::http {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::LoopbackServer;
using testing::ReceivedRequest;
using testing::Reply;
using Clock = std::chrono::steady_clock;

// Deterministic body "abcd...zab..." so any prefix of a larger pattern equals pattern of that
// length, which lets tests compare truncated bodies.
std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
    return s;
}

long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// A request whose body goes to a handler, with everything the handlers saw.
struct Capture {
    // How many times on_head ran; exactly one is expected.
    int heads = 0;
    // Copy of the last head delivered.
    std::optional<ResponseHead> head;
    // Every body chunk concatenated in arrival order.
    std::string streamed;
    // Set if any body chunk arrived before the first head call.
    bool chunk_before_head = false;

    // The lambdas capture this, so the Capture must outlive every send of the request.
    void attach(Request& req) {
        req.on_head = [this](const ResponseHead& h) -> Status {
            ++heads;
            head = h;
            return {};
        };
        req.on_body = [this](std::string_view chunk) -> Status {
            if (heads == 0) chunk_before_head = true;
            streamed.append(chunk);
            return {};
        };
    }
};

TEST(StatusText, FixedTableNeverTheServersWords) {
    const std::vector<std::pair<int, std::string>> cases = {
        {200, "200 OK"},
        {404, "404 Not Found"},
        {418, "418 I'm a teapot"},
        {421, "421 Misdirected Request"},
        {422, "422 Unprocessable Entity"},
        {425, "425 Too Early"},
        {426, "426 Upgrade Required"},
        {428, "428 Precondition Required"},
        {429, "429 Too Many Requests"},
        {431, "431 Request Header Fields Too Large"},
        {451, "451 Unavailable For Legal Reasons"},
        {500, "500 Internal Server Error"},
        {506, "506 Variant Also Negotiates"},
        {507, "507 Insufficient Storage"},
        {508, "508 Loop Detected"},
        {510, "510 Not Extended"},
        {511, "511 Network Authentication Required"},
        {306, "306 <unknown status code>"},
        {419, "419 <unknown status code>"},
        {509, "509 <unknown status code>"},
        {599, "599 <unknown status code>"},
        {0, "0 <unknown status code>"},
    };
    // Codes outside the table get the "<unknown status code>" suffix, including 0.
    for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text);
}

class HttpTest : public ::testing::Test {
protected:
    // Each test in this fixture gets a fresh curl client.
    std::unique_ptr<Client> client = make_curl_client();
};

TEST_F(HttpTest, RequestCarriesAgentBearerHeadersAndJsonBody) {
    LoopbackServer server([](const ReceivedRequest&) { return Reply(201).body("{}"); });
    Request req = Request::post_json(server.url("/v1/chat?x=1"), R"({"model":"m"})");
    req.user_agent = "CorvellaBrowser/0.1";
    req.bearer = "tok-123";
    // A header with an empty value must still arrive, with an empty value.
    req.headers = {{"anthropic-version", "2023-06-01"}, {"X-Empty", ""}};
    auto res = client->send(req);
    ASSERT_TRUE(res.ok()) << res.error();
    EXPECT_EQ(res->status, 201);

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/v1/chat?x=1");
    EXPECT_EQ(seen[0].body, R"({"model":"m"})");
    EXPECT_EQ(seen[0].header("user-agent"), "CorvellaBrowser/0.1");
    EXPECT_EQ(seen[0].header("authorization"), "Bearer tok-123");
    EXPECT_EQ(seen[0].header("content-type"), "application/json");
    EXPECT_EQ(seen[0].header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(seen[0].header("x-empty"), "");
    // The client must not add an Expect header to the POST.
    EXPECT_EQ(seen[0].header("expect"), std::nullopt);
}

TEST_F(HttpTest, ServerErrorIsAResponseWithItsBodyAndTableText) {
    LoopbackServer server([](const ReceivedRequest&) {
        // The reason phrase differs from the table text so the check below shows the client
        // ignores it.
        return Reply(500).reason("Server Exploded").header("X-Trace-ID", "abc").body(R"({"error":{"message":"boom"}})");
    });
    auto res = client->send(Request::get(server.url("/")));
    ASSERT_TRUE(res.ok()) << res.error();
    EXPECT_EQ(res->status, 500);
    EXPECT_EQ(status_text(res->status), "500 Internal Server Error");
    EXPECT_EQ(res->body, R"({"error":{"message":"boom"}})");
    EXPECT_EQ(res->header("x-trace-id"), "abc");
    // Lookup on the response ignores case, while the stored names below are all lower case.
    EXPECT_EQ(res->header("X-Trace-Id"), "abc");
    ASSERT_FALSE(res->headers.empty());
    for (const Header& h : res->headers) EXPECT_EQ(std::count_if(h.name.begin(), h.name.end(), ::isupper), 0) << h.name;
}

TEST_F(HttpTest, StreamedBodyArrivesAfterTheHeadWithTheAnnouncedLength) {
    // An odd size that splits unevenly: 28 chunks of 7001 plus 3975 bytes, or four 50000-byte
    // pieces plus 3.
    const std::string body = pattern(200'003);
    struct Case {
        std::string name;
        Reply reply;
        std::optional<std::uint64_t> announced;
    };
    const std::vector<Case> cases = {
        {"content-length", Reply(200).body(body), body.size()},
        {"chunked", Reply(200).body(body).chunked(7'001), std::nullopt},
        {"ends at close", Reply(200).body(body).no_length().trickle(50'000, 10ms), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server([&](const ReceivedRequest&) { return c.reply; });
        Request req = Request::get(server.url("/file"));
        Capture cap;
        cap.attach(req);
        auto res = client->send(req);
        ASSERT_TRUE(res.ok()) << res.error();
        EXPECT_EQ(cap.heads, 1);
        EXPECT_FALSE(cap.chunk_before_head);
        ASSERT_TRUE(cap.head);
        EXPECT_EQ(cap.head->status, 200);
        // Only the Content-Length shape announces a length; chunked and close-delimited bodies
        // leave it unset.
        EXPECT_EQ(cap.head->content_length, c.announced);
        EXPECT_EQ(cap.streamed, body);
        // With on_body set the body streams to the handler and the response keeps only its size.
        EXPECT_TRUE(res->body.empty());
        EXPECT_EQ(res->body_bytes, body.size());
    }
}

TEST_F(HttpTest, HandlerErrorsStopTheExchangeUnchanged) {
    LoopbackServer server([](const ReceivedRequest&) { return Reply(200).body(pattern(100'000)).chunked(1000); });
    struct Case {
        std::string name;
        bool fail_head;
        std::string expected_error;
        // Upper bound on bytes handed to on_body: none when the head is refused, at most one
        // 1000-byte chunk when the first write fails.
        std::size_t max_streamed;
    };
    const std::vector<Case> cases = {
        {"head refused", true, "Download failed with HTTP 200 OK.", 0},
        {"write failed", false, "No space left on device", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request req = Request::get(server.url("/"));
        std::size_t streamed = 0;
        req.on_head = [&](const ResponseHead& h) -> Status {
            // The client must return this text unchanged as the exchange's error.
            if (c.fail_head) return error("Download failed with HTTP " + status_text(h.status) + ".");
            return {};
        };
        req.on_body = [&](std::string_view chunk) -> Status {
            streamed += chunk.size();
            // Fails on the first chunk, so the transfer must stop after it.
            return error("No space left on device");
        };
        auto res = client->send(req);
        ASSERT_FALSE(res.ok());
        EXPECT_EQ(res.error(), c.expected_error);
        EXPECT_LE(streamed, c.max_streamed);
    }
}

// The same table runs over the loopback server with the curl backend and over the fake
// client, which shares the delivery rules.
enum class Transport { curl, fake };
enum class Shape { announced, chunked, until_close };
// Lets gtest print the parameter by name in failure output.
void PrintTo(Transport t, std::ostream* os) { *os << (t == Transport::curl ? "curl" : "fake"); }

class ByteCap : public ::testing::TestWithParam<Transport> {};

// Only an announced length can be refused before any bytes are delivered; unannounced or chunked
// bodies are refused once the running total passes the cap.
TEST_P(ByteCap, IsCheckedBeforeAnythingIsWritten) {
    constexpr std::uint64_t cap = 1000;
    struct Case {
        std::string name;
        std::size_t size;
        Shape shape;
        std::size_t piece;  // bytes per piece as sent; small pieces so only an announced length can refuse early
        OverCap policy;
        std::string message;         // over_cap_message
        std::string expected_error;  // empty: success
        // On failure the streamed size must not exceed this; the refused-early cases use 0.
        std::size_t expected_bytes;  // delivered bytes (on success), upper bound (on failure)
        // When false the body is buffered into the response instead of streamed.
        bool stream = true;
    };
    // The exactly-cap cases show a body of 1000 bytes is allowed; the truncate cases show 5000
    // bytes cut to 1000 with no error.
    const std::vector<Case> cases = {
        {"announced above cap", 5000, Shape::announced, 100, OverCap::fail, "Too big.", "Too big.", 0},
        {"announced above cap, buffered", 5000, Shape::announced, 100, OverCap::fail, "Too big.", "Too big.", 0, false},
        {"announced above cap, default text", 5000, Shape::announced, 100, OverCap::fail, "",
         "The response body is larger than 1000 bytes.", 0},
        {"chunked past cap", 5000, Shape::chunked, 300, OverCap::fail, "Too big.", "Too big.", cap},
        {"unannounced past cap", 5000, Shape::until_close, 700, OverCap::fail, "Too big.", "Too big.", cap},
        {"announced exactly cap", cap, Shape::announced, 100, OverCap::fail, "Too big.", "", cap},
        {"chunked exactly cap", cap, Shape::chunked, 333, OverCap::fail, "Too big.", "", cap},
        {"truncate unannounced", 5000, Shape::until_close, 700, OverCap::truncate, "", "", cap},
        {"truncate announced", 5000, Shape::announced, 100, OverCap::truncate, "", "", cap, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = pattern(c.size);
        std::unique_ptr<LoopbackServer> server;
        std::unique_ptr<Client> client;
        std::string url = "http://fake.test/";
        if (GetParam() == Transport::curl) {
            Reply reply = Reply(200).body(body);
            // Chunked cases send framed chunks; the others trickle pieces 2 ms apart so a
            // close-delimited body arrives in several reads.
            if (c.shape == Shape::chunked) reply.chunked(c.piece);
            if (c.shape != Shape::chunked) reply.trickle(c.piece, 2ms);
            if (c.shape == Shape::until_close) reply.no_length();
            server = std::make_unique<LoopbackServer>([reply](const ReceivedRequest&) { return reply; });
            url = server->url("/");
            client = make_curl_client();
        } else {
            testing::FakeReply reply;
            // The fake gets the same body cut into the same piece size.
            for (std::size_t at = 0; at < body.size(); at += c.piece) reply.chunks.push_back(body.substr(at, c.piece));
            // Only the announced shape reports a length to the fake's delivery.
            reply.announce_none = c.shape != Shape::announced;
            client = std::make_unique<testing::FakeClient>([reply](const Request&) { return reply; });
        }
        Request req = Request::get(url);
        req.max_body_bytes = cap;
        req.over_cap = c.policy;
        req.over_cap_message = c.message;
        Capture capture;
        if (c.stream) capture.attach(req);
        auto res = client->send(req);
        if (!c.expected_error.empty()) {
            ASSERT_FALSE(res.ok());
            EXPECT_EQ(res.error(), c.expected_error);
            EXPECT_LE(capture.streamed.size(), c.expected_bytes);
            continue;
        }
        ASSERT_TRUE(res.ok()) << res.error();
        // The expected bytes are a prefix of the pattern, e.g. 1000 of 5000 for the truncate
        // cases.
        EXPECT_EQ(c.stream ? capture.streamed : res->body, pattern(c.expected_bytes));
        // truncated is set only under the truncate policy.
        EXPECT_EQ(res->truncated, c.policy == OverCap::truncate);
    }
}

// The lambda names the instances Curl and Fake in the test list.
INSTANTIATE_TEST_SUITE_P(Http, ByteCap, ::testing::Values(Transport::curl, Transport::fake),
                         [](const auto& info) { return info.param == Transport::curl ? "Curl" : "Fake"; });

TEST_F(HttpTest, RedirectsOnlyToWebSchemesAndNeverWithASecret) {
    LoopbackServer server([](const ReceivedRequest& r) {
        if (r.target == "/final") return Reply(200).body("landed");
        // Redirects to itself forever, to exercise the hop limit.
        if (r.target == "/loop") return Reply(302).header("Location", "/loop");
        if (r.target == "/to-ftp") return Reply(302).header("Location", "ftp://127.0.0.1/file");
        if (r.target == "/to-file") return Reply(301).header("Location", "file:///etc/passwd");
        // Any other path, including /start, redirects to /final.
        return Reply(302).header("Location", "/final").body("moved");
    });
    struct Case {
        std::string name;
        std::string path;
        std::function<void(Request&)> setup;
        std::string error_part;  // empty: success
        int status;
        std::size_t requests;
    };
    const std::vector<Case> cases = {
        {"followed to http", "/start", nullptr, "", 200, 2},
        {"refused to ftp", "/to-ftp", nullptr, "ftp", 0, 1},
        {"refused to file", "/to-file", nullptr, "file", 0, 1},
        {"bounded hops", "/loop", nullptr, "10", 0, 11},
        {"not followed with a bearer", "/start", [](Request& r) { r.bearer = "tok"; }, "", 302, 1},
        {"not followed with a secret header", "/start",
         [](Request& r) {
             r.headers = {{"x-api-key", "key"}};
             r.carries_secret = true;
         },
         "", 302, 1},
        {"not followed when refused", "/start", [](Request& r) { r.redirects = Redirects::refuse; }, "", 302, 1},
    };
    // The server's list accumulates across cases, so each case checks only the growth since the
    // previous one.
    std::size_t before = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request req = Request::get(server.url(c.path));
        if (c.setup) c.setup(req);
        auto res = client->send(req);
        const std::size_t seen = server.requests().size();
        // The loop case expects 11: the first request plus 10 followed hops before the error
        // naming 10.
        EXPECT_EQ(seen - before, c.requests);
        before = seen;
        if (!c.error_part.empty()) {
            ASSERT_FALSE(res.ok());
            EXPECT_THAT(res.error(), HasSubstr(c.error_part));
            continue;
        }
        ASSERT_TRUE(res.ok()) << res.error();
        EXPECT_EQ(res->status, c.status);
        // Unfollowed redirects are returned as responses with their Location intact.
        if (c.status == 302) {
            EXPECT_EQ(res->header("location"), "/final");
        }
    }
}

TEST_F(HttpTest, OnlyWebSchemesAreFetched) {
    // Each fails at the client with a non-empty error; no server is involved.
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/"}) {
        SCOPED_TRACE(url);
        auto res = client->send(Request::get(url));
        ASSERT_FALSE(res.ok());
        EXPECT_FALSE(res.error().empty());
    }
}

// Each style ends at its own bound: after it, and long before five times it.
TEST_F(HttpTest, TimeOutsEndAtTheirBound) {
    struct Case {
        std::string name;
        Timeout timeout;
        Reply reply;
        // Silence start for the mid-body stall: pieces of 1000 come 100 ms apart, so the stall
        // begins after about 100 ms and the error is expected from 400 ms on.
        long long silent_from_ms;  // when the server falls silent (for failures)
        bool ok;
        // Idle restart: 900 bytes in 100-byte pieces have eight 120 ms gaps, about 960 ms in all,
        // well past the 300 ms bound yet never silent for 300 ms.
        long long min_ms;                            // for successes: the exchange outlasted the bound itself
        // 400 ms per chunk in the handler exceeds the 300 ms bound, which must not count as
        // silence.
        std::chrono::milliseconds handler_pause{0};  // time the body handler takes per chunk
    };
    const std::vector<Case> cases = {
        {"per-read: first byte late", Timeout::per_read(300ms), Reply(200).body("x").delay_head(5s), 0, false, 0},
        {"per-read: stall mid-body", Timeout::per_read(300ms),
         Reply(200).body(pattern(4000)).trickle(1000, 100ms).stall(2000, 5s), 100, false, 0},
        {"per-read: stall before the body", Timeout::per_read(300ms), Reply(200).body(pattern(10)).stall(0, 5s), 0,
         false, 0},
        {"per-read: idle timer restarts on every chunk", Timeout::per_read(300ms),
         Reply(200).body(pattern(900)).no_length().trickle(100, 120ms), 0, true, 900},
        {"per-read: first byte within bound", Timeout::per_read(300ms), Reply(200).body("x").delay_head(150ms), 0, true,
         150},
        {"per-read: time in the body handler is not silence", Timeout::per_read(300ms),
         Reply(200).body(pattern(3000)).trickle(1000, 1ms), 0, true, 400, 400ms},
        {"whole: first byte late", Timeout::whole_exchange(300ms), Reply(200).body("x").delay_head(5s), 0, false, 0},
        {"whole: steady trickle", Timeout::whole_exchange(300ms), Reply(200).body(pattern(100)).trickle(5, 60ms), 0,
         false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackServer server([&](const ReceivedRequest&) { return c.reply; });
        Request req = Request::get(server.url("/"));
        req.timeout = c.timeout;
        if (c.handler_pause.count() > 0) {
            req.on_body = [&](std::string_view) -> Status {
                std::this_thread::sleep_for(c.handler_pause);
                return {};
            };
        }
        const auto start = Clock::now();
        auto res = client->send(req);
        const long long elapsed = ms_since(start);
        const long long bound = c.timeout.bound.count();
        if (c.ok) {
            ASSERT_TRUE(res.ok()) << res.error();
            EXPECT_GE(elapsed, c.min_ms);
            continue;
        }
        ASSERT_FALSE(res.ok());
        EXPECT_THAT(res.error(), HasSubstr("timed out"));
        // A whole-exchange bound is measured from the start; a per-read bound from when the server
        // falls silent.
        const long long lower = c.timeout.style == Timeout::Style::whole_exchange ? bound : c.silent_from_ms + bound;
        EXPECT_GE(elapsed, lower - 10);  // curl's own timer rounds to whole milliseconds
        // The upper margin of four bounds keeps the check loose enough for slow machines while
        // proving the exchange did not wait out the 5 s pauses.
        EXPECT_LT(elapsed, lower + 4 * bound);
    }
}

TEST_F(HttpTest, SecretsNeverReachErrorTexts) {
    // Used as the bearer in every case, and inside a header in one; its text must never show up in
    // an error.
    const std::string secret = "sk-live-8f2d1c9e";
    std::uint16_t closed_port = 0;
    {
        LoopbackServer gone([](const ReceivedRequest&) { return Reply(200); });
        // The server is destroyed at the end of this block, leaving a port with nothing listening
        // on it.
        closed_port = gone.port();
    }
    LoopbackServer server([](const ReceivedRequest& r) {
        if (r.target == "/slow") return Reply(200).body("x").delay_head(2s);
        return Reply(200).body(pattern(5000));
    });
    struct Case {
        std::string name;
        std::string url;
        std::function<void(Request&)> setup;
    };
    const std::vector<Case> cases = {
        {"connection refused", "http://127.0.0.1:" + std::to_string(closed_port) + "/", nullptr},
        {"time-out", server.url("/slow"), [](Request& r) { r.timeout = Timeout::per_read(200ms); }},
        {"over cap", server.url("/big"), [](Request& r) { r.max_body_bytes = 10; }},
        {"bad header", server.url("/"),
         [&](Request& r) {
             // The CR LF inside the value makes the header invalid, so the request fails while
             // carrying the secret.
             r.headers = {{"x-api-key", secret + "\r\nX-Evil: 1"}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request req = Request::get(c.url);
        req.bearer = secret;
        if (c.setup) c.setup(req);
        auto res = client->send(req);
        ASSERT_FALSE(res.ok());
        EXPECT_FALSE(res.error().empty());
        EXPECT_THAT(res.error(), Not(HasSubstr(secret)));
    }
}

TEST_F(HttpTest, ParallelCallsFromWorkerThreads) {
    LoopbackServer server(
        [](const ReceivedRequest& r) { return Reply(200).body(r.target + pattern(20'000)).chunked(4096); });
    constexpr int threads = 6, calls = 5;
    // One failure list per thread, so threads never write to shared state.
    std::vector<std::string> failures[threads];
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = 0; i < calls; ++i) {
                // Each body starts with the request's own path, so a response crossing between
                // requests shows up as a wrong body.
                const std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
                Request req = Request::get(server.url(path));
                // A generous per-read bound so a slow machine does not fail the run.
                req.timeout = Timeout::per_read(5s);
                auto res = client->send(req);
                if (!res.ok()) {
                    failures[t].push_back(res.error());
                } else if (res->body != path + pattern(20'000)) {
                    failures[t].push_back("wrong body for " + path);
                }
            }
        });
    }
    for (auto& th : pool) th.join();
    for (const auto& f : failures) EXPECT_THAT(f, ::testing::IsEmpty());
    // Six threads of five calls each: 30 requests must reach the server.
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(threads * calls));
}

}  // namespace
}  // namespace vantrel::http

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // global_init must run before any client is used; if it fails the run ends with code 1 before
    // any test.
    if (auto s = vantrel::http::global_init(); !s) {
        std::fprintf(stderr, "%s\n", s.error().c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}

namespace vantrel::http {
namespace {

// TLS to a server on the loopback interface under a real host name: trusted only through
// the request's own anchors, refused with curl's text otherwise.
TEST(HttpsLoopback, TrustComesFromTheRequestsAnchors) {
    char folder_template[] = "/tmp/vantrel-tls-XXXXXX";
    // mkdtemp replaces the X's in place, giving a fresh private folder for the PEM files.
    ASSERT_NE(::mkdtemp(folder_template), nullptr);
    const std::string folder = folder_template;
    const auto identity = testing::make_test_identity(folder, "updates.example");
    testing::LoopbackServer server(
        [](const testing::ReceivedRequest& r) { return testing::Reply(200).body("secure " + r.target); }, identity);
    auto client = make_curl_client();
    const std::string port = std::to_string(server.port());
    Request req = Request::get("https://updates.example:" + port + "/downloads/a.exe");
    // Maps the host name and port to the loopback address so the certificate's name can be checked
    // without DNS.
    req.resolve = {"updates.example:" + port + ":127.0.0.1"};
    req.ca_file = identity.certificate_file;
    auto ok = client->send(req);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->body, "secure /downloads/a.exe");

    // Without the anchor file the self-signed certificate cannot be verified.
    Request untrusted = req;
    untrusted.ca_file.clear();
    auto refused = client->send(untrusted);
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error(), HasSubstr("certificate"));

    // The certificate names only updates.example, so the same server under another name must be
    // refused.
    Request wrong_name = req;
    wrong_name.url = "https://other.example:" + port + "/";
    wrong_name.resolve = {"other.example:" + port + ":127.0.0.1"};
    EXPECT_FALSE(client->send(wrong_name));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vantrel::http
