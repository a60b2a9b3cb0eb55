#pragma once
// Answers from web sources: the request the workspace sends, the prompt and bodies built
// from it, the provider's address and how its reply is read. generate() ties them to an
// HTTP client and the credential store; everything else here is pure.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/common.h"
#include "platform/http/http.h"
#include "platform/secrets/secrets.h"

namespace vantrel::ai {

struct AiSource {
    std::string title;
    std::string url;
    std::string snippet;
};

// BrowserAiRequest as received: nothing normalised yet.
struct AiRequest {
    std::string provider;
    std::optional<std::string> endpoint;  // null or absent: the provider's default
    std::string model;
    std::string query;
    std::vector<AiSource> sources;
    std::optional<double> temperature;  // null or absent: the default
};

// Default base addresses per provider kind (the shipped ones are build settings).
struct AiEndpoints {
    std::string openai_base;
    std::string anthropic_base;
    std::string ollama_base;  // the local runner's chat-completions base
};
AiEndpoints shipped_ai_endpoints();

inline constexpr std::string_view kInstructions =
    "Answer the user's web question in the same language as the question. Produce a well-structured Markdown "
    "answer based only on the supplied sources. Cite claims with [1], [2], etc. Never invent a citation or "
    "unsupported fact. End with a short Sources list.";
inline constexpr std::size_t kMaxSources = 10;
inline constexpr float kDefaultTemperature = 0.25f;
inline constexpr int kAnthropicMaxTokens = 1400;
inline constexpr std::string_view kAnthropicVersion = "2023-06-01";
inline constexpr auto kGenerateTimeout = std::chrono::milliseconds(45'000);

inline constexpr std::string_view kSelectModel = "Select an AI model in Browser settings.";
inline constexpr std::string_view kUnsupportedProvider = "Unsupported AI provider.";
inline constexpr std::string_view kConfigureEndpoint = "Configure the compatible API endpoint.";
inline constexpr std::string_view kEmptyAnswer = "The AI provider returned an empty answer.";
inline constexpr std::string_view kKeyNeedsHttps = "AI endpoints that use a stored key must use HTTPS.";

// Reads the `request` argument strictly: every member with its type, every source with its
// three strings. The message names the command and the member that is wrong.
Result<AiRequest> read_ai_request(const Json& request);

// "Question: <query>\n\nWeb sources:\n" and the first ten source blocks, "\n\n" between them.
std::string user_text(std::string_view query, const std::vector<AiSource>& sources);

// The temperature as sent: the request's value or 0.25, held in single precision and
// clamped to 0 ... 1.5.
float effective_temperature(std::optional<double> requested);

// Request bodies, member order as sent. A non-finite temperature is sent as null.
std::string chat_body(std::string_view model, float temperature, std::string_view user_text);
std::string messages_body(std::string_view model, float temperature, std::string_view user_text);

// The request address: every trailing "/" removed; when the rest ends with `suffix`
// ("/chat/completions" or "/messages") the base is used as given, otherwise the rest
// followed by the suffix.
std::string request_address(std::string_view base, std::string_view suffix);

// Reads the provider's reply: decoding first, then the status, then the answer.
Result<std::string> read_answer(std::string_view kind, int status, std::string_view body);

// browser_ai_generate: {"text", "provider", "model"}.
Result<Json> generate(const AiRequest& request, http::Client& client, secrets::CredentialStore& store,
                      const AiEndpoints& endpoints);

}  // namespace vantrel::ai
