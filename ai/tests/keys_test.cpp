#include "ai/keys.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace vantrel::ai {
namespace {

using secrets::MemoryCredentialStore;

std::string present_or_error(const Result<Json>& r) {
    if (!r) return "error: " + r.error();
    return r->dump();
}

struct KeyCase {
    std::string name;
    std::function<Result<Json>(secrets::CredentialStore&)> run;
    std::string expected;  // {"present":..} or "error: <text>"
};

TEST(ProviderKeys, CommandsAgainstAnEmptyStore) {
    const KeyCase cases[] = {
        {"save for a provider written with capitals and spaces",
         [](auto& s) { return save_ai_secret(s, " OpenAI ", "  sk-1  "); }, R"({"present":true})"},
        {"blank key is refused before the provider", [](auto& s) { return save_ai_secret(s, "ollama", " \t\n"); },
         "error: API key is empty."},
        {"blank key for a known provider", [](auto& s) { return save_ai_secret(s, "anthropic", ""); },
         "error: API key is empty."},
        {"ollama has no stored key", [](auto& s) { return save_ai_secret(s, "ollama", "k"); },
         "error: This provider does not use a stored API key."},
        {"unknown provider", [](auto& s) { return save_ai_secret(s, "mistral", "k"); },
         "error: This provider does not use a stored API key."},
        {"status without an entry is false", [](auto& s) { return ai_secret_status(s, "anthropic"); },
         R"({"present":false})"},
        {"status for ollama is an error", [](auto& s) { return ai_secret_status(s, "ollama"); },
         "error: This provider does not use a stored API key."},
        {"delete for ollama is an error", [](auto& s) { return delete_ai_secret(s, "Ollama"); },
         "error: This provider does not use a stored API key."},
        {"delete without an entry", [](auto& s) { return delete_ai_secret(s, "openai-compatible"); },
         R"({"present":false})"},
        {"blank token", [](auto& s) { return save_notion_secret(s, "   "); },
         "error: Notion integration token is empty."},
        {"token status without an entry", [](auto& s) { return notion_secret_status(s); }, R"({"present":false})"},
        {"token delete without an entry", [](auto& s) { return delete_notion_secret(s); }, R"({"present":false})"},
    };
    for (const auto& c : cases) {
        MemoryCredentialStore store;
        EXPECT_EQ(present_or_error(c.run(store)), c.expected) << c.name;
    }
}

TEST(ProviderKeys, SavedKeysAreTrimmedAndFiledUnderTheNormalisedKind) {
    MemoryCredentialStore store;
    ASSERT_TRUE(save_ai_secret(store, " OpenAI ", "  sk-1  "));
    EXPECT_EQ(store.read(kAiService, "openai").value(), std::optional<std::string>("sk-1"));
    EXPECT_EQ(present_or_error(ai_secret_status(store, "openai")), R"({"present":true})");
    EXPECT_EQ(present_or_error(ai_secret_status(store, "anthropic")), R"({"present":false})");

    ASSERT_TRUE(save_ai_secret(store, "openai", "sk-2"));  // saving again replaces
    EXPECT_EQ(store.read(kAiService, "openai").value(), std::optional<std::string>("sk-2"));

    EXPECT_EQ(present_or_error(delete_ai_secret(store, "OPENAI")), R"({"present":false})");
    EXPECT_EQ(present_or_error(delete_ai_secret(store, "OPENAI")), R"({"present":false})");
    EXPECT_EQ(present_or_error(ai_secret_status(store, "openai")), R"({"present":false})");

    ASSERT_TRUE(save_notion_secret(store, " secret_abc "));
    EXPECT_EQ(store.read(kIntegrationService, "notion").value(), std::optional<std::string>("secret_abc"));
    EXPECT_EQ(read_notion_token(store).value(), "secret_abc");
    EXPECT_EQ(present_or_error(notion_secret_status(store)), R"({"present":true})");
}

TEST(ProviderKeys, AWhiteSpaceValueWrittenElsewhereIsNotPresentButIsStillRead) {
    MemoryCredentialStore store;
    ASSERT_TRUE(store.store(kAiService, "anthropic", "   "));
    ASSERT_TRUE(store.store(kIntegrationService, "notion", " \t"));
    EXPECT_EQ(present_or_error(ai_secret_status(store, "anthropic")), R"({"present":false})");
    EXPECT_EQ(present_or_error(notion_secret_status(store)), R"({"present":false})");
    EXPECT_EQ(read_notion_token(store).value(), " \t");
}

TEST(ProviderKeys, AnUnreachableStore) {
    MemoryCredentialStore store;
    ASSERT_TRUE(store.store(kAiService, "openai", "sk-1"));
    store.fail_with("The keyring is locked.");
    EXPECT_EQ(present_or_error(save_ai_secret(store, "openai", "sk-2")), "error: The keyring is locked.");
    EXPECT_EQ(present_or_error(save_notion_secret(store, "t")), "error: The keyring is locked.");
    // Read failures count as "not present"; delete failures are ignored.
    EXPECT_EQ(present_or_error(ai_secret_status(store, "openai")), R"({"present":false})");
    EXPECT_EQ(present_or_error(delete_ai_secret(store, "openai")), R"({"present":false})");
    EXPECT_EQ(present_or_error(notion_secret_status(store)), R"({"present":false})");
    EXPECT_EQ(read_notion_token(store).error(), "Connect a Notion integration first.");
}

TEST(ProviderKeys, NoTokenMeansConnectFirst) {
    MemoryCredentialStore store;
    EXPECT_EQ(read_notion_token(store).error(), "Connect a Notion integration first.");
}

// The real Secret Service, only inside the private keyring session of scripts/with-keyring.sh:
// these are the program's own entry names, so a desktop keyring is never touched.
TEST(ProviderKeys, RealSecretServiceInAPrivateSession) {
    const char* private_keyring = std::getenv("VANTREL_PRIVATE_KEYRING");
    if (!private_keyring || !*private_keyring || !std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "needs the private keyring: dbus-run-session -- scripts/with-keyring.sh";
    auto store = secrets::make_secret_service_store(config::kSecretSchema);
    (void)store->remove(kAiService, "anthropic");
    (void)store->remove(kIntegrationService, "notion");

    EXPECT_EQ(present_or_error(ai_secret_status(*store, "anthropic")), R"({"present":false})");
    EXPECT_EQ(present_or_error(save_ai_secret(*store, " Anthropic", " sk-ant-1 ")), R"({"present":true})");
    EXPECT_EQ(store->read(kAiService, "anthropic").value(), std::optional<std::string>("sk-ant-1"));
    EXPECT_EQ(present_or_error(ai_secret_status(*store, "anthropic")), R"({"present":true})");
    EXPECT_EQ(present_or_error(delete_ai_secret(*store, "anthropic")), R"({"present":false})");
    EXPECT_EQ(present_or_error(delete_ai_secret(*store, "anthropic")), R"({"present":false})");
    EXPECT_EQ(present_or_error(ai_secret_status(*store, "anthropic")), R"({"present":false})");

    EXPECT_EQ(present_or_error(save_notion_secret(*store, "secret_1")), R"({"present":true})");
    EXPECT_EQ(read_notion_token(*store).value(), "secret_1");
    EXPECT_EQ(present_or_error(delete_notion_secret(*store)), R"({"present":false})");
    EXPECT_EQ(read_notion_token(*store).error(), "Connect a Notion integration first.");
}

}  // namespace
}  // namespace vantrel::ai
