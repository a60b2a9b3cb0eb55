/*
 * Stores, reports, deletes and reads provider API keys and the Notion token through the credential
 * store. A provider key lives under the AI service, with the normalised kind as its account. The
 * Notion token lives under the integration service with a fixed account. Each path checks the
 * entry name before it touches the store, and a saved secret is trimmed first.
 */
#include "ai/keys.h"

#include "platform/text/text.h"

namespace vantrel::ai {
namespace {

Json present(bool value) { return Json{{"present", value}}; }

// Opening an entry only validates its names: the store has no other "open" step.
Status open_entry(std::string_view service, std::string_view account) {
    return secrets::check_entry_name(service, account);
}

// A read error, an absent entry and a white-space-only value all report as absent.
bool usable_secret_stored(secrets::CredentialStore& store, std::string_view service, std::string_view account) {
    auto read = store.read(service, account);
    if (!read.ok() || !read.value()) return false;
    return !text::trim_white_space(*read.value()).empty();
}

Result<Json> save(secrets::CredentialStore& store, std::string_view service, std::string_view account,
                  const std::string& trimmed) {
    // A store failure is returned as the error; success always reports present true.
    TRY(store.store(service, account, trimmed));
    return present(true);
}

}  // namespace

Result<std::string> provider_key_account(std::string_view provider) {
    std::string kind = normalise_provider(provider);
    // The check uses the normalised kind, so "Anthropic " is accepted, while "ollama" and unknown
    // kinds get kNoStoredKey.
    if (kind != "openai" && kind != "openai-compatible" && kind != "anthropic") return error(std::string(kNoStoredKey));
    TRY(open_entry(kAiService, kind));
    return kind;
}

Result<Json> save_ai_secret(secrets::CredentialStore& store, std::string_view provider, std::string_view secret) {
    // Trimming comes before the empty check, so "   " is refused and "  abc  " is stored as "abc".
    const std::string trimmed = text::trim_white_space(secret);
    if (trimmed.empty()) return error(std::string(kEmptyApiKey));
    auto account = provider_key_account(provider);
    TRY(account);
    return save(store, kAiService, *account, trimmed);
}

Result<Json> ai_secret_status(secrets::CredentialStore& store, std::string_view provider) {
    auto account = provider_key_account(provider);
    TRY(account);
    return present(usable_secret_stored(store, kAiService, *account));
}

Result<Json> delete_ai_secret(secrets::CredentialStore& store, std::string_view provider) {
    auto account = provider_key_account(provider);
    TRY(account);
    (void)store.remove(kAiService, *account);  // a missing entry or a refusal is not reported
    return present(false);
}

Result<Json> save_notion_secret(secrets::CredentialStore& store, std::string_view secret) {
    const std::string trimmed = text::trim_white_space(secret);
    if (trimmed.empty()) return error(std::string(kEmptyNotionToken));
    TRY(open_entry(kIntegrationService, kNotionAccount));
    return save(store, kIntegrationService, kNotionAccount, trimmed);
}

Result<Json> notion_secret_status(secrets::CredentialStore& store) {
    TRY(open_entry(kIntegrationService, kNotionAccount));
    return present(usable_secret_stored(store, kIntegrationService, kNotionAccount));
}

Result<Json> delete_notion_secret(secrets::CredentialStore& store) {
    TRY(open_entry(kIntegrationService, kNotionAccount));
    (void)store.remove(kIntegrationService, kNotionAccount);
    return present(false);
}

// Unlike the status check, a stored value is returned even when it is only white space.
Result<std::string> read_notion_token(secrets::CredentialStore& store) {
    TRY(open_entry(kIntegrationService, kNotionAccount));
    auto read = store.read(kIntegrationService, kNotionAccount);
    if (!read.ok() || !read.value()) return error(std::string(kConnectNotion));
    return std::move(*read.value());
}

}  // namespace vantrel::ai
