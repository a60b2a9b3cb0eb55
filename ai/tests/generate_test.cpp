/*
 * Tests the AI answer path piece by piece and as a whole. user_text builds the prompt,
 * effective_temperature and the two body builders make request bodies, and request_address joins a
 * base to a suffix. read_answer parses replies, read_ai_request validates the command argument,
 * and generate ties them together. The Generate fixture uses a FakeClient to see exactly what is
 * sent and to prove that refusals send nothing. The GenerateOverHttp tests run the real curl
 * client against a loopback server to check headers, redirects and connection failures.
 */
#include "ai/generate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ai/keys.h"
#include "platform/http/testing/fake_client.h"
#include "platform/http/testing/loopback_server.h"

namespace vantrel::ai {
namespace {

using http::testing::FakeClient;
using http::testing::FakeReply;
using http::testing::LoopbackServer;
using http::testing::ReceivedRequest;
using http::testing::Reply;

// A std::string copy, so it can be joined with + into the expected bodies.
const std::string kInstr(kInstructions);

// Sources are numbered from 1, each with a distinct title, URL and snippet, so order and the cap
// on sources can be checked.
std::vector<AiSource> numbered_sources(int n) {
    std::vector<AiSource> out;
    for (int i = 1; i <= n; ++i) {
        out.push_back({"Title " + std::to_string(i), "https://s" + std::to_string(i) + ".example/",
                       "Snippet " + std::to_string(i)});
    }
    return out;
}

TEST(AiPrompt, UserText) {
    // With no sources, the header line still ends in a newline and nothing follows it.
    EXPECT_EQ(user_text("Why?", {}), "Question: Why?\n\nWeb sources:\n");
    // The question is not trimmed, newlines inside a snippet are kept, and there is no trailing
    // newline after the last source.
    EXPECT_EQ(user_text("  q ", {{"T", "https://a.example/", "line1\nline2"}}),
              "Question:   q \n\nWeb sources:\n[1] T\nURL: https://a.example/\nExcerpt: line1\nline2");
    EXPECT_EQ(user_text("q", numbered_sources(2)),
              "Question: q\n\nWeb sources:\n"
              "[1] Title 1\nURL: https://s1.example/\nExcerpt: Snippet 1\n\n"
              "[2] Title 2\nURL: https://s2.example/\nExcerpt: Snippet 2");
    // With twelve sources only the first ten appear: the text ends with source 10 and source 11 is
    // absent.
    const std::string twelve = user_text("q", numbered_sources(12));
    EXPECT_NE(twelve.find("\n\n[10] Title 10\nURL: https://s10.example/\nExcerpt: Snippet 10"), std::string::npos);
    EXPECT_TRUE(twelve.ends_with("Excerpt: Snippet 10"));
    EXPECT_EQ(twelve.find("Title 11"), std::string::npos);
}

// The cases show that an absent temperature becomes 0.25 and that values are clamped to 0.0 to
// 1.5. The value is sent as a float, so 0.7 appears as 0.699999988079071 once widened for JSON.
TEST(AiPrompt, Temperature) {
    struct Case {
        std::optional<double> in;
        std::string sent;
    };
    const Case cases[] = {
        {std::nullopt, "0.25"}, {3.0, "1.5"},   {-1.0, "0.0"},   {0.7, "0.699999988079071"},   {1.5, "1.5"},
        {0.0, "0.0"},           {1e300, "1.5"}, {-1e300, "0.0"}, {0.1, "0.10000000149011612"},
    };
    for (const auto& c : cases) {
        const Json body = Json::parse(chat_body("m", effective_temperature(c.in), "u"));
        EXPECT_EQ(body["temperature"].dump(), c.sent) << (c.in ? std::to_string(*c.in) : "absent");
    }
    // NaN passed straight to chat_body skips the clamp, and JSON has no NaN, so the dump shows
    // null.
    EXPECT_EQ(Json::parse(chat_body("m", std::numeric_limits<float>::quiet_NaN(), "u"))["temperature"].dump(), "null");
}

// Golden strings fix the member order and escaping. The chat body has the system instructions as
// the first message, with quotes escaped and non-ASCII kept as UTF-8. The Messages body adds
// max_tokens 1400 and puts the instructions in a top-level "system".
TEST(AiPrompt, GoldenBodies) {
    const std::string user = user_text("Qu'est-ce que \"X\"?", {{"Tïtle", "https://a.example/p?q=1", "Snip"}});
    EXPECT_EQ(
        chat_body("llama3.2:1b", 0.25f, user),
        R"({"model":"llama3.2:1b","temperature":0.25,"messages":[{"role":"system","content":")" + kInstr +
            R"("},{"role":"user","content":"Question: Qu'est-ce que \"X\"?\n\nWeb sources:\n[1] Tïtle\nURL: https://a.example/p?q=1\nExcerpt: Snip"}]})");
    EXPECT_EQ(messages_body("claude-x", 0.7f, "U"),
              R"({"model":"claude-x","max_tokens":1400,"temperature":0.699999988079071,"system":")" + kInstr +
                  R"(","messages":[{"role":"user","content":"U"}]})");
}

// The cases show the joining rule. A base that already ends with the suffix, once trailing slashes
// are ignored, is returned unchanged with its slashes. Any other base loses its trailing slashes
// and gains the suffix. Spaces are kept, and an empty base gives the bare suffix.
TEST(AiPrompt, RequestAddress) {
    struct Case {
        std::string base, suffix, address;
    };
    const Case cases[] = {
        {"http://127.0.0.1:11434/v1", "/chat/completions", "http://127.0.0.1:11434/v1/chat/completions"},
        {"http://127.0.0.1:11434/v1/", "/chat/completions", "http://127.0.0.1:11434/v1/chat/completions"},
        {"http://127.0.0.1:11434/v1///", "/chat/completions", "http://127.0.0.1:11434/v1/chat/completions"},
        {"https://h.example/v1/chat/completions", "/chat/completions", "https://h.example/v1/chat/completions"},
        {"https://h.example/v1/chat/completions/", "/chat/completions", "https://h.example/v1/chat/completions/"},
        {"https://h.example/v1/chat/completions//", "/chat/completions", "https://h.example/v1/chat/completions//"},
        {"https://api.anthropic.com/v1", "/messages", "https://api.anthropic.com/v1/messages"},
        {"https://api.anthropic.com/v1/messages", "/messages", "https://api.anthropic.com/v1/messages"},
        {"https://api.anthropic.com/v1/messages/", "/messages", "https://api.anthropic.com/v1/messages/"},
        {" https://h.example/v1 ", "/chat/completions", " https://h.example/v1 /chat/completions"},
        {"", "/messages", "/messages"},
    };
    for (const auto& c : cases) EXPECT_EQ(request_address(c.base, c.suffix), c.address) << c.base;
}

// The chat kinds read choices[0].message.content and fall back to "result" when there is no string
// content. Anthropic takes the first content element whose text is a string, and ignores "result".
// Text made only of whitespace counts as empty, though leading newlines in a real answer are kept.
// An error uses error.message when it is a string and "request failed" otherwise. A body that is
// not JSON fails to decode whatever the status, as the 502 case shows.
TEST(AiAnswer, ReadingReplies) {
    struct Case {
        std::string kind;
        int status;
        std::string body;
        std::string expected;  // the answer, or "error: <text>"
    };
    const Case cases[] = {
        {"openai", 200, R"({"choices":[{"message":{"role":"assistant","content":"Hi [1]"}}]})", "Hi [1]"},
        {"ollama", 200, R"({"result":"From result"})", "From result"},
        {"openai", 200, R"({"choices":[],"result":"From result"})", "From result"},
        {"openai", 200, R"({"choices":[{"message":{"content":null}}],"result":"R"})", "R"},
        {"openai", 200, R"({"choices":[{"message":{"content":"\n\nLead"}}]})", "\n\nLead"},
        {"openai", 200, R"({"choices":[{"message":{"content":" \n\t "}}]})",
         "error: The AI provider returned an empty answer."},
        {"openai", 200, R"({})", "error: The AI provider returned an empty answer."},
        {"openai", 200, R"([1,2])", "error: The AI provider returned an empty answer."},
        {"anthropic", 200, R"({"content":[{"type":"tool_use"},{"type":"text","text":"Second"}]})", "Second"},
        {"anthropic", 200, R"({"content":[{"text":5},"x",{"text":"Third"}]})", "Third"},
        {"anthropic", 200, R"({"content":{"text":"not an array"}})",
         "error: The AI provider returned an empty answer."},
        {"anthropic", 200, R"({"result":"ignored for anthropic"})", "error: The AI provider returned an empty answer."},
        {"openai-compatible", 401, R"({"error":{"message":"Incorrect API key provided."}})",
         "error: AI provider returned HTTP 401 Unauthorized: Incorrect API key provided."},
        {"openai-compatible", 401, R"({})", "error: AI provider returned HTTP 401 Unauthorized: request failed"},
        {"openai", 429, R"({"error":{"message":7}})",
         "error: AI provider returned HTTP 429 Too Many Requests: request failed"},
        {"anthropic", 529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
         "error: Anthropic returned HTTP 529 <unknown status code>: Overloaded"},
        {"openai", 502, "<html><body>Bad gateway</body></html>",
         "error: The response body could not be decoded as JSON (stopped at byte 1)."},
        {"openai", 200, "", "error: The response body could not be decoded as JSON (stopped at byte 1)."},
    };
    for (const auto& c : cases) {
        auto r = read_answer(c.kind, c.status, c.body);
        EXPECT_EQ(r ? *r : "error: " + r.error(), c.expected) << c.kind << " " << c.status << " " << c.body;
    }
}

// Starts from a valid request with no endpoint or temperature; each case then breaks one member
// and expects an error naming the exact path, including the index within sources.
TEST(AiRequestShape, StrictReading) {
    const Json good = Json::parse(
        R"({"provider":"ollama","model":"m","query":"q","sources":[{"title":"t","url":"u","snippet":"s"}]})");
    auto r = read_ai_request(good);
    ASSERT_TRUE(r) << r.error();
    EXPECT_FALSE(r->endpoint);
    EXPECT_FALSE(r->temperature);
    struct Case {
        std::string patch;  // merged over `good`
        std::string error;
    };
    const Case cases[] = {
        {R"({"model":null})", "Command \"browser_ai_generate\" needs \"request.model\" to be a string."},
        {R"({"endpoint":5})", "Command \"browser_ai_generate\" needs \"request.endpoint\" to be a string or null."},
        {R"({"temperature":"0.5"})",
         "Command \"browser_ai_generate\" needs \"request.temperature\" to be a number or null."},
        {R"({"sources":{}})", "Command \"browser_ai_generate\" needs \"request.sources\" to be an array."},
        {R"({"sources":[{"title":"t","url":"u"}]})",
         "Command \"browser_ai_generate\" needs \"request.sources[0].snippet\" to be a string."},
        {R"({"sources":[{"title":"t","url":"u","snippet":"s"}, 3]})",
         "Command \"browser_ai_generate\" needs \"request.sources[1]\" to be an object."},
    };
    for (const auto& c : cases) {
        // The patch is merged over a copy of the valid request, so each case changes only the
        // member it names.
        Json j = good;
        j.merge_patch(Json::parse(c.patch));
        if (c.patch == R"({"model":null})") j["model"] = nullptr;  // merge_patch deletes on null
        auto bad = read_ai_request(j);
        ASSERT_FALSE(bad) << c.patch;
        EXPECT_EQ(bad.error(), c.error);
    }
    // Null endpoint and temperature count as absent, and unknown members such as "extra" are
    // ignored.
    auto with = read_ai_request(Json::parse(
        R"({"provider":"x","endpoint":null,"model":"m","query":"q","sources":[],"temperature":null,"extra":1})"));
    ASSERT_TRUE(with);
    EXPECT_FALSE(with->endpoint);
    EXPECT_FALSE(with->temperature);
}

// generate() over the fake client: what is sent where, and the checks before sending.
class Generate : public ::testing::Test {
protected:
    // The helper builds a request with the query "q", no sources and no temperature.
    AiRequest request(std::string provider, std::string model = "model-1", std::optional<std::string> endpoint = {}) {
        return AiRequest{std::move(provider), std::move(endpoint), std::move(model), "q", {}, std::nullopt};
    }
    std::string run(const AiRequest& r) {
        auto out = generate(r, client_, store_, endpoints_);
        return out ? out->dump() : "error: " + out.error();
    }
    secrets::MemoryCredentialStore store_;
    AiEndpoints endpoints_{"https://openai.test/v1", "https://anthropic.test/v1", "http://127.0.0.1:11434/v1"};
    std::string reply_ = R"({"choices":[{"message":{"content":"A"}}],"content":[{"text":"A"}]})";
    // The reply holds both "choices" and "content", so one body answers every provider kind.
    FakeClient client_{[this](const http::Request&) { return FakeReply{.status = 200, .chunks = {reply_}}; }};
};

// The order of checks shows here: a blank model is reported before an unknown provider. The
// compatible kind needs an endpoint before its key is looked at, and a stored-key provider refuses
// a plain-HTTP endpoint, even one on a private address.
TEST_F(Generate, ChecksBeforeAnythingIsSent) {
    ASSERT_TRUE(store_.store(kAiService, "openai", "sk-o"));
    struct Case {
        AiRequest req;
        std::string expected;
    };
    const Case cases[] = {
        {request("nonsense", "   "), "error: Select an AI model in Browser settings."},
        {request("nonsense"), "error: Unsupported AI provider."},
        {request(""), "error: Unsupported AI provider."},
        {request("anthropic"), "error: Anthropic API key is not configured."},
        {request("openai-compatible"), "error: Configure the compatible API endpoint."},
        {request("openai-compatible", "m", "https://c.test/v1"), "error: openai-compatible API key is not configured."},
        {request("openai", "m", "http://evil.test/v1"), "error: AI endpoints that use a stored key must use HTTPS."},
        {request("openai", "m", "http://192.168.1.2:8080/v1"),
         "error: AI endpoints that use a stored key must use HTTPS."},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.req), c.expected) << c.req.provider;
    // None of the refused requests reached the client.
    EXPECT_TRUE(client_.requests().empty());
}

TEST_F(Generate, WhatIsSentPerKind) {
    ASSERT_TRUE(store_.store(kAiService, "openai", "sk-o"));
    ASSERT_TRUE(store_.store(kAiService, "openai-compatible", "sk-c"));
    ASSERT_TRUE(store_.store(kAiService, "anthropic", " sk-a"));

    // The provider is trimmed and lower-cased, and the model is trimmed.
    EXPECT_EQ(run(request(" Ollama ", "  llama3 ")), R"({"text":"A","provider":"ollama","model":"llama3"})");
    EXPECT_EQ(run(request("OpenAI")), R"({"text":"A","provider":"openai","model":"model-1"})");
    EXPECT_EQ(run(request("openai-compatible", "M", "http://localhost:8080/v1/")),
              R"({"text":"A","provider":"openai-compatible","model":"M"})");
    EXPECT_EQ(run(request("anthropic")), R"({"text":"A","provider":"anthropic","model":"model-1"})");
    EXPECT_EQ(run(request("openai", "m", "http://127.0.0.1:9/v1")), R"({"text":"A","provider":"openai","model":"m"})");

    const auto sent = client_.requests();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[0].url, "http://127.0.0.1:11434/v1/chat/completions");
    // Ollama gets no key: no bearer token, and the request is not marked as carrying a secret.
    EXPECT_EQ(sent[0].bearer, "");
    EXPECT_FALSE(sent[0].has_secret());
    EXPECT_EQ(Json::parse(sent[0].body)["model"], "llama3");
    EXPECT_EQ(sent[1].url, "https://openai.test/v1/chat/completions");
    EXPECT_EQ(sent[1].bearer, "sk-o");
    EXPECT_EQ(sent[2].url, "http://localhost:8080/v1/chat/completions");
    EXPECT_EQ(sent[2].bearer, "sk-c");
    EXPECT_EQ(sent[3].url, "https://anthropic.test/v1/messages");
    // The Anthropic key goes in the x-api-key header rather than as a bearer token, exactly as
    // stored and with its leading space; has_secret is still true.
    EXPECT_EQ(sent[3].bearer, "");
    ASSERT_EQ(sent[3].headers.size(), 2u);
    EXPECT_EQ(sent[3].headers[0].name, "x-api-key");
    EXPECT_EQ(sent[3].headers[0].value, " sk-a");  // as stored
    EXPECT_EQ(sent[3].headers[1].name, "anthropic-version");
    EXPECT_EQ(sent[3].headers[1].value, "2023-06-01");
    EXPECT_TRUE(sent[3].has_secret());
    EXPECT_EQ(Json::parse(sent[3].body)["max_tokens"], 1400);
    // Every kind posts JSON with one 45-second bound on the whole exchange.
    for (const auto& r : sent) {
        EXPECT_EQ(r.method, http::Method::post);
        EXPECT_EQ(r.content_type, "application/json");
        EXPECT_EQ(r.timeout.style, http::Timeout::Style::whole_exchange);
        EXPECT_EQ(r.timeout.bound, std::chrono::milliseconds(45'000));
    }
}

TEST_F(Generate, TheModelIsTrimmedButNotLowerCased) {
    EXPECT_EQ(run(request("ollama", "\tLlama3:8B-Instruct ")),
              R"({"text":"A","provider":"ollama","model":"Llama3:8B-Instruct"})");
}

// The real client against a loopback provider speaking the chat-completions and Messages formats.
TEST(GenerateOverHttp, LoopbackProviders) {
    // The provider's error message is passed through in the failure text.
    std::string status_401_body =
        R"({"error":{"message":"Incorrect API key provided: sk-c***","type":"invalid_request_error"}})";
    LoopbackServer server([&](const ReceivedRequest& req) {
        if (req.target == "/ok/chat/completions")
            return Reply(200)
                .header("Content-Type", "application/json")
                .body(
                    R"({"id":"x","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":"Answer [1]"},"finish_reason":"stop"}]})");
        if (req.target == "/v1/messages")
            return Reply(200)
                .header("Content-Type", "application/json")
                .body(
                    R"({"id":"msg","type":"message","role":"assistant","content":[{"type":"text","text":"Claude says"}]})");
        if (req.target == "/denied/chat/completions")
            return Reply(401).header("Content-Type", "application/json").body(status_401_body);
        if (req.target == "/gateway/chat/completions")
            return Reply(502).header("Content-Type", "text/html").body("<html>502</html>");
        if (req.target == "/moved/chat/completions")
            return Reply(307).header("Location", "/ok/chat/completions").body("{}");
        return Reply(404).body("{}");
    });
    auto client = http::make_curl_client();
    secrets::MemoryCredentialStore store;
    ASSERT_TRUE(store.store(kAiService, "openai-compatible", "sk-compatible"));
    ASSERT_TRUE(store.store(kAiService, "anthropic", "sk-ant"));
    // The OpenAI base is never reached. The Ollama default points at port 1, but every Ollama call
    // here passes its own endpoint.
    const AiEndpoints endpoints{"https://unused.test/v1", server.url("/v1"), "http://127.0.0.1:1/v1"};
    auto run = [&](std::string provider, std::string path) {
        // Each run uses the given path on the server as its endpoint, a temperature of 0.7 and one
        // source.
        AiRequest r{std::move(provider), server.url(path), "m", "Why?", {{"T", "https://a.example/", "S"}}, 0.7};
        auto out = generate(r, *client, store, endpoints);
        return out ? out->dump() : "error: " + out.error();
    };
    // The base "/ok/" keeps its path and loses its trailing slash before the suffix is added.
    EXPECT_EQ(run("openai-compatible", "/ok/"), R"({"text":"Answer [1]","provider":"openai-compatible","model":"m"})");
    EXPECT_EQ(run("openai-compatible", "/denied"),
              "error: AI provider returned HTTP 401 Unauthorized: Incorrect API key provided: sk-c***");
    // An HTML 502 fails JSON decoding before the status is reported.
    EXPECT_EQ(run("ollama", "/gateway"), "error: The response body could not be decoded as JSON (stopped at byte 1).");
    // A key-bearing request does not follow the redirect: the 307 itself is the answer.
    EXPECT_EQ(run("openai-compatible", "/moved"),
              "error: AI provider returned HTTP 307 Temporary Redirect: request failed");
    // With no endpoint, the Anthropic base from the endpoints is used, which reaches /v1/messages
    // on the server.
    AiRequest anthropic{"anthropic", std::nullopt, "claude", "q", {}, std::nullopt};
    auto a = generate(anthropic, *client, store, endpoints);
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ((*a)["text"], "Claude says");

    const auto received = server.requests();
    // There are five requests: ok, denied, gateway, the redirect (not followed, so only one
    // request) and Anthropic.
    ASSERT_EQ(received.size(), 5u);
    EXPECT_EQ(received[0].header("authorization"), "Bearer sk-compatible");
    EXPECT_EQ(received[0].header("content-type"), "application/json");
    const Json body = Json::parse(received[0].body);
    // The 0.7 from the request is sent widened from float.
    EXPECT_EQ(body["temperature"].dump(), "0.699999988079071");
    // Index 1 is the user message; index 0 is the system instructions.
    EXPECT_EQ(body["messages"][1]["content"],
              "Question: Why?\n\nWeb sources:\n[1] T\nURL: https://a.example/\nExcerpt: S");
    EXPECT_EQ(received[2].header("authorization"), std::nullopt);  // ollama sends no key
    EXPECT_EQ(received[4].target, "/v1/messages");
    EXPECT_EQ(received[4].header("x-api-key"), "sk-ant");
    EXPECT_EQ(received[4].header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(received[4].header("authorization"), std::nullopt);
}

TEST(GenerateOverHttp, NothingListening) {
    auto client = http::make_curl_client();
    secrets::MemoryCredentialStore store;
    AiRequest r{"ollama", "http://127.0.0.1:1/v1", "m", "q", {}, std::nullopt};
    // The endpoint in the request takes over from the empty defaults. The error text names the
    // host it could not reach.
    auto out = generate(r, *client, store, AiEndpoints{});
    ASSERT_FALSE(out);
    EXPECT_NE(out.error().find("127.0.0.1"), std::string::npos) << out.error();
}

}  // namespace
}  // namespace vantrel::ai
