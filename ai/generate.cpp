/*
 * Turns a browser_ai_generate request into one HTTP call to a provider and reads its answer.
 * read_ai_request checks the raw JSON. generate then normalises the provider and model, builds the
 * prompt with user_text and clamps the temperature. It picks a body shape and address for the
 * provider kind, attaches a stored key where the kind has one, sends the request, and passes the
 * status and body to read_answer. Each key is checked against the final request address before it
 * is attached.
 */
#include "ai/generate.h"

#include <cmath>
#include <limits>

#include "ai/keys.h"
#include "platform/text/text.h"
#include "platform/url/url.h"
#include "shell/config.h"

namespace vantrel::ai {
namespace {

// The member may be a path, giving for example "needs \"request.sources[2].url\" to be a string.".
std::string request_member_error(std::string_view member, std::string_view what) {
    return "Command \"browser_ai_generate\" needs \"request." + std::string(member) + "\" to be " + std::string(what) +
           ".";
}

// A missing member and a wrong type give the same message; `member` is the key looked up and
// `path` is used only in the message.
Result<std::string> required_string(const Json& object, std::string_view member, std::string_view path) {
    auto it = object.find(member);
    if (it == object.end() || !it->is_string()) return error(request_member_error(path, "a string"));
    return it->get<std::string>();
}

// A stored key goes only to HTTPS, or to plain HTTP on this machine.
Status key_may_travel_to(const std::string& address) {
    // A malformed address fails here with the URL parser's error, before the key is attached to
    // any request.
    auto parsed = url::parse(address);
    TRY(parsed);
    if (parsed->scheme == "https") return {};
    // The test runs on the serialised host, so IPv6 loopback must match in its bracketed form
    // "[::1]".
    if (parsed->scheme == "http" && is_loopback_host(parsed->host_record.serialize())) return {};
    return error(std::string(kKeyNeedsHttps));
}

// Reads a provider's key. Opening fails only on the store's entry check; any read failure
// or a missing entry is "not configured".
Result<std::string> read_provider_key(secrets::CredentialStore& store, const std::string& kind,
                                      std::string not_configured) {
    auto account = provider_key_account(kind);
    // Kinds without a key entry and entry-name failures pass through with their own messages,
    // unlike read failures below.
    TRY(account);
    auto read = store.read(kAiService, *account);
    // A store error and an absent entry both become the caller's not-configured message.
    if (!read.ok() || !read.value()) return error(std::move(not_configured));
    return std::move(*read.value());
}

Json temperature_json(float t) {
    // JSON has no NaN or infinity, so such a value is sent as null.
    if (!std::isfinite(t)) return nullptr;
    return static_cast<double>(t);
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

AiEndpoints shipped_ai_endpoints() {
    // The Ollama default points at the loopback address over plain HTTP; Ollama requests carry no
    // key, so they get no HTTPS check.
    return {std::string(config::kOpenAiApiBase), std::string(config::kAnthropicApiBase), "http://127.0.0.1:11434/v1"};
}

Result<AiRequest> read_ai_request(const Json& request) {
    if (!request.is_object())
        return error("Command \"browser_ai_generate\" needs the argument \"request\" to be an object.");
    AiRequest out;
    auto provider = required_string(request, "provider", "provider");
    TRY(provider);
    out.provider = std::move(*provider);
    // A null endpoint counts as absent; any other non-string value is rejected.
    if (auto it = request.find("endpoint"); it != request.end() && !it->is_null()) {
        if (!it->is_string()) return error(request_member_error("endpoint", "a string or null"));
        out.endpoint = it->get<std::string>();
    }
    auto model = required_string(request, "model", "model");
    TRY(model);
    out.model = std::move(*model);
    auto query = required_string(request, "query", "query");
    TRY(query);
    out.query = std::move(*query);
    auto sources = request.find("sources");
    // Sources must be present and an array, but an empty array is accepted.
    if (sources == request.end() || !sources->is_array()) return error(request_member_error("sources", "an array"));
    out.sources.reserve(sources->size());
    for (std::size_t i = 0; i < sources->size(); ++i) {
        const Json& s = (*sources)[i];
        const std::string at = "sources[" + std::to_string(i) + "]";
        if (!s.is_object()) return error(request_member_error(at, "an object"));
        AiSource source;
        // Each member is read through a pointer to its field; the first missing or non-string one
        // rejects the whole request.
        for (auto [member, field] :
             {std::pair{"title", &source.title}, {"url", &source.url}, {"snippet", &source.snippet}}) {
            auto value = required_string(s, member, at + "." + member);
            TRY(value);
            *field = std::move(*value);
        }
        out.sources.push_back(std::move(source));
    }
    if (auto it = request.find("temperature"); it != request.end() && !it->is_null()) {
        // Integers count as numbers here and are read as double.
        if (!it->is_number()) return error(request_member_error("temperature", "a number or null"));
        out.temperature = it->get<double>();
    }
    return out;
}

std::string user_text(std::string_view query, const std::vector<AiSource>& sources) {
    std::string out = "Question: ";
    out += query;
    out += "\n\nWeb sources:\n";
    // Only the first kMaxSources (10) are used: with 12 sources the prompt lists [1] to [10], and
    // the rest are dropped without an error.
    const std::size_t n = std::min(sources.size(), kMaxSources);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out += "\n\n";
        // Numbering starts at 1, matching the [1], [2] citations the instructions ask for.
        out += "[" + std::to_string(i + 1) + "] ";
        out += sources[i].title;
        out += "\nURL: ";
        out += sources[i].url;
        out += "\nExcerpt: ";
        out += sources[i].snippet;
    }
    return out;
}

float effective_temperature(std::optional<double> requested) {
    float t = kDefaultTemperature;
    if (requested) {
        const double d = *requested;
        // Out-of-range doubles become infinities, as a single-precision conversion would give.
        if (d > std::numeric_limits<float>::max()) t = std::numeric_limits<float>::infinity();
        else if (d < -std::numeric_limits<float>::max()) t = -std::numeric_limits<float>::infinity();
        else t = static_cast<float>(d);
    }
    // The clamp runs after the infinity step, so an out-of-range value ends at a bound: 1e300
    // becomes +inf and then 1.5, and -3 becomes 0. NaN fails both comparisons and passes through.
    if (t < 0.0f) t = 0.0f;
    if (t > 1.5f) t = 1.5f;
    return t;  // NaN passes through and is sent as null
}

// OpenAI-style body: the instructions go in as a system message ahead of the user message;
// ordered_json keeps the members in insertion order.
std::string chat_body(std::string_view model, float temperature, std::string_view user) {
    Json body;
    body["model"] = model;
    body["temperature"] = temperature_json(temperature);
    body["messages"] =
        Json::array({Json{{"role", "system"}, {"content", kInstructions}}, Json{{"role", "user"}, {"content", user}}});
    return body.dump();
}

// Anthropic-style body: the instructions go in the top-level "system" member, and max_tokens is
// fixed at 1400.
std::string messages_body(std::string_view model, float temperature, std::string_view user) {
    Json body;
    body["model"] = model;
    body["max_tokens"] = kAnthropicMaxTokens;
    body["temperature"] = temperature_json(temperature);
    body["system"] = kInstructions;
    body["messages"] = Json::array({Json{{"role", "user"}, {"content", user}}});
    return body.dump();
}

std::string request_address(std::string_view base, std::string_view suffix) {
    std::string_view rest = base;
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (ends_with(rest, suffix)) return std::string(base);
    return std::string(rest) + std::string(suffix);
}

Result<std::string> read_answer(std::string_view kind, int status, std::string_view body) {
    // The body is decoded before the status is read, so a non-JSON error page gives the decoding
    // error, not the HTTP status.
    auto decoded = decode_json(body);
    TRY(decoded);
    const Json& json = *decoded;
    const bool anthropic = kind == "anthropic";
    // Only a JSON error.message string is used as the detail; any other body gives "request
    // failed".
    if (status < 200 || status > 299) {
        std::string detail = "request failed";
        if (json.is_object()) {
            if (auto e = json.find("error"); e != json.end() && e->is_object()) {
                if (auto m = e->find("message"); m != e->end() && m->is_string()) detail = m->get<std::string>();
            }
        }
        return error(std::string(anthropic ? "Anthropic returned HTTP " : "AI provider returned HTTP ") +
                     http::status_text(status) + ": " + detail);
    }
    std::optional<std::string> answer;
    if (json.is_object()) {
        if (anthropic) {
            if (auto content = json.find("content"); content != json.end() && content->is_array()) {
                // The first object block with a string "text" member wins; other blocks are
                // skipped.
                for (const Json& block : *content) {
                    if (!block.is_object()) continue;
                    if (auto t = block.find("text"); t != block.end() && t->is_string()) {
                        answer = t->get<std::string>();
                        break;
                    }
                }
            }
        } else {
            // Only choices[0].message.content is read; any further choices are ignored.
            if (auto choices = json.find("choices");
                choices != json.end() && choices->is_array() && !choices->empty()) {
                const Json& first = (*choices)[0];
                if (first.is_object()) {
                    if (auto message = first.find("message"); message != first.end() && message->is_object()) {
                        if (auto c = message->find("content"); c != message->end() && c->is_string())
                            answer = c->get<std::string>();
                    }
                }
            }
            // A top-level "result" string is used only when no chat content was found.
            if (!answer) {
                if (auto r = json.find("result"); r != json.end() && r->is_string()) answer = r->get<std::string>();
            }
        }
    }
    // A blank answer counts as empty, but a good answer is returned untrimmed.
    if (!answer || text::trim_white_space(*answer).empty()) return error(std::string(kEmptyAnswer));
    return std::move(*answer);
}

Result<Json> generate(const AiRequest& request, http::Client& client, secrets::CredentialStore& store,
                      const AiEndpoints& endpoints) {
    // For example, " OpenAI " becomes "openai"; this normalised kind is also what the reply
    // reports.
    const std::string kind = normalise_provider(request.provider);
    const std::string model = text::trim_white_space(request.model);
    // A blank model is refused before the store is read or any request is sent.
    if (model.empty()) return error(std::string(kSelectModel));
    const std::string user = user_text(request.query, request.sources);
    const float temperature = effective_temperature(request.temperature);

    http::Request req;
    if (kind == "anthropic") {
        // The key is read before the address is built, so a missing key is reported ahead of an
        // address error.
        auto key = read_provider_key(store, kind, "Anthropic API key is not configured.");
        TRY(key);
        const std::string base = request.endpoint ? *request.endpoint : endpoints.anthropic_base;
        req = http::Request::post_json(request_address(base, "/messages"), messages_body(model, temperature, user));
        // The check runs on the final URL with the suffix added, which is exactly where the key
        // would go.
        TRY(key_may_travel_to(req.url));
        req.headers.push_back({"x-api-key", std::move(*key)});
        req.headers.push_back({"anthropic-version", std::string(kAnthropicVersion)});
        // The Anthropic key travels in a plain header rather than the bearer field, so the request
        // is flagged here; the bearer path below does not set this flag.
        req.carries_secret = true;
    } else if (kind == "ollama" || kind == "openai" || kind == "openai-compatible") {
        std::string base;
        if (request.endpoint) base = *request.endpoint;
        else if (kind == "ollama") base = endpoints.ollama_base;
        else if (kind == "openai") base = endpoints.openai_base;
        else return error(std::string(kConfigureEndpoint));
        req = http::Request::post_json(request_address(base, "/chat/completions"), chat_body(model, temperature, user));
        // Ollama sends no key, so its endpoint may use any scheme and any host.
        if (kind != "ollama") {
            auto key = read_provider_key(store, kind, kind + " API key is not configured.");
            TRY(key);
            TRY(key_may_travel_to(req.url));
            req.bearer = std::move(*key);
        }
    } else {
        return error(std::string(kUnsupportedProvider));
    }
    // A request that carries a key never follows a redirect (the client refuses on its own).
    req.timeout = http::Timeout::whole_exchange(kGenerateTimeout);

    // Transport failures return as errors, while a non-2xx status still goes on to read_answer for
    // its message.
    auto response = client.send(req);
    TRY(response);
    auto answer = read_answer(kind, response->status, response->body);
    TRY(answer);
    // The reply reports the normalised kind and the trimmed model, not the raw request values.
    return Json{{"text", std::move(*answer)}, {"provider", kind}, {"model", model}};
}

}  // namespace vantrel::ai
