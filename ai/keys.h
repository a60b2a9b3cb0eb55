#pragma once
// Provider keys and the Notion integration token in the operating system's credential
// store. Commands store, report and delete them; no command ever returns one. Reads exist
// only for building an outgoing request (generate.cpp, notion.cpp).
#include <string>
#include <string_view>

#include "ai/common.h"
#include "platform/secrets/secrets.h"
#include "shell/config.h"

namespace vantrel::ai {

inline constexpr std::string_view kAiService = config::kAiSecretService;
inline constexpr std::string_view kIntegrationService = config::kIntegrationSecretService;
inline constexpr std::string_view kNotionAccount = "notion";

inline constexpr std::string_view kNoStoredKey = "This provider does not use a stored API key.";
inline constexpr std::string_view kEmptyApiKey = "API key is empty.";
inline constexpr std::string_view kEmptyNotionToken = "Notion integration token is empty.";
inline constexpr std::string_view kConnectNotion = "Connect a Notion integration first.";

// The account of a provider's key entry: the normalised kind for "openai",
// "openai-compatible" and "anthropic"; any other provider has no entry. The store's own
// entry check (the only way opening an entry can fail) runs here too.
Result<std::string> provider_key_account(std::string_view provider);

// The six commands; each answers {"present": bool}.
Result<Json> save_ai_secret(secrets::CredentialStore& store, std::string_view provider, std::string_view secret);
Result<Json> ai_secret_status(secrets::CredentialStore& store, std::string_view provider);
Result<Json> delete_ai_secret(secrets::CredentialStore& store, std::string_view provider);
Result<Json> save_notion_secret(secrets::CredentialStore& store, std::string_view secret);
Result<Json> notion_secret_status(secrets::CredentialStore& store);
Result<Json> delete_notion_secret(secrets::CredentialStore& store);

// The Notion token exactly as stored; a missing entry or any read failure gives
// "Connect a Notion integration first.".
Result<std::string> read_notion_token(secrets::CredentialStore& store);

}  // namespace vantrel::ai
