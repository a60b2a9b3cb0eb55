/*
 * Exercises register_ai_commands through the real Dispatcher, with a fake HTTP client, an
 * in-memory credential store and an executor that runs each task at once. Each call stores the
 * responder's outcome as one string. The executor records which queue each command used, so the
 * tests check both the JSON answers and that the key commands run on the serial queue while
 * generation runs on the async one.
 */
#include "ai/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/keys.h"
#include "browser/navigation.h"
#include "platform/http/testing/fake_client.h"
#include "shell/dispatcher.h"

namespace vantrel::ai {
namespace {

using http::testing::FakeClient;
using http::testing::FakeReply;

// Runs every task at once and notes which queue it was meant for.
class InlineExecutor final : public Executor {
public:
    // Queue names are recorded in dispatch order, and the tests compare the whole list.
    std::vector<std::string> queues;
    void run_async(std::function<void()> task) override {
        queues.push_back("async");
        // The task finishes before run_async returns, so call() can read the outcome straight
        // after dispatch.
        task();
    }
    void run_serial(std::function<void()> task) override {
        queues.push_back("serial");
        task();
    }
};

// Keeps only the most recent outcome; a rejection is stored with an "error: " prefix so it can be
// told apart from a result.
class Capture final : public Responder {
public:
    std::string out;
    void resolve(Json result) override { out = result.dump(); }
    void reject(std::string message) override { out = "error: " + message; }
};

class AiCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // The handlers are wired to the fake client, the memory store, the real POSIX process
        // functions, three AI base addresses, a Notion base, default runner settings and the tab
        // address rule.
        register_ai_commands(dispatcher_,
                             AiDeps{
                                 *client_,
                                 *store_,
                                 process::posix_processes(),
                                 {"https://openai.test/v1", "https://anthropic.test/v1", "http://127.0.0.1:11434/v1"},
                                 "https://notion.test/v1",
                                 {},
                                 browser::tab_address,
                             });
    }
    std::string call(std::string_view name, std::string_view args) {
        // A fresh responder for each call, so one call's outcome never leaks into the next.
        auto responder = std::make_shared<Capture>();
        dispatcher_.dispatch(name, args, responder);
        return responder->out;
    }

    // Declared before dispatcher_, because members are built in declaration order and the
    // dispatcher is built with a reference to this executor.
    InlineExecutor executor_;
    Dispatcher dispatcher_{executor_};
    std::shared_ptr<secrets::MemoryCredentialStore> store_ = std::make_shared<secrets::MemoryCredentialStore>();
    // Any URL containing "/search" gets an empty Notion result; every other request gets a chat
    // reply whose content is "ok".
    std::shared_ptr<FakeClient> client_ = std::make_shared<FakeClient>([](const http::Request& r) {
        if (r.url.find("/search") != std::string::npos)
            return FakeReply{.status = 200, .chunks = {R"({"results":[]})"}};
        return FakeReply{.status = 200, .chunks = {R"({"choices":[{"message":{"content":"ok"}}]})"}};
    });
};

TEST_F(AiCommands, EveryCommandIsRegistered) {
    // The twelve command names the room registers.
    for (const char* name : {"browser_ai_generate", "browser_ai_save_secret", "browser_ai_secret_status",
                             "browser_ai_delete_secret", "browser_notion_save_secret", "browser_notion_secret_status",
                             "browser_notion_delete_secret", "browser_ollama_models", "browser_ollama_ensure_started",
                             "browser_notion_search", "browser_notion_page", "browser_capture_page"})
        EXPECT_TRUE(dispatcher_.has_handler(name)) << name;
}

TEST_F(AiCommands, KeyCommandsRunOffTheUserInterfaceThreadAndNeverEchoTheSecret) {
    // The provider " OpenAI " is trimmed and lower-cased, so the status lookup with "openai" finds
    // the stored key. Each answer reports only whether a key is present.
    EXPECT_EQ(call("browser_ai_save_secret", R"({"provider":" OpenAI ","secret":" sk-live-123 "})"),
              R"({"present":true})");
    EXPECT_EQ(call("browser_ai_secret_status", R"({"provider":"openai"})"), R"({"present":true})");
    EXPECT_EQ(call("browser_notion_save_secret", R"({"secret":"secret_xyz"})"), R"({"present":true})");
    EXPECT_EQ(call("browser_notion_secret_status", "{}"), R"({"present":true})");
    EXPECT_EQ(call("browser_ai_delete_secret", R"({"provider":"openai"})"), R"({"present":false})");
    EXPECT_EQ(call("browser_notion_delete_secret", "{}"), R"({"present":false})");
    // All six key commands went to the serial queue.
    EXPECT_EQ(executor_.queues, std::vector<std::string>(6, "serial"));
    // Leaving out "secret" is rejected with a message naming the missing argument.
    EXPECT_EQ(call("browser_ai_save_secret", R"({"provider":"openai"})"),
              "error: Command \"browser_ai_save_secret\" is missing the argument \"secret\".");
}

TEST_F(AiCommands, GenerateReadsItsRequestStrictly) {
    // The provider is lower-cased, the model is trimmed, and a null endpoint is accepted. The
    // reply is the fake client's "ok".
    EXPECT_EQ(call("browser_ai_generate",
                   R"({"request":{"provider":"Ollama","model":" m ","query":"q","sources":[],"endpoint":null}})"),
              R"({"text":"ok","provider":"ollama","model":"m"})");
    // Omitting "sources" is an error, not an empty list.
    EXPECT_EQ(call("browser_ai_generate", R"({"request":{"provider":"ollama","model":"m","query":"q"}})"),
              "error: Command \"browser_ai_generate\" needs \"request.sources\" to be an array.");
    EXPECT_EQ(executor_.queues, std::vector<std::string>(2, "async"));
}

TEST_F(AiCommands, NotionSearchQueryMayBeAbsentOrNull) {
    // The token is stored directly under the integration service and the name "notion", bypassing
    // the save command.
    ASSERT_TRUE(store_->store(kIntegrationService, "notion", "tok"));
    EXPECT_EQ(call("browser_notion_search", "{}"), R"({"results":[]})");
    EXPECT_EQ(call("browser_notion_search", R"({"query":null})"), R"({"results":[]})");
    EXPECT_EQ(call("browser_notion_search", R"({"query":" x "})"), R"({"results":[]})");
    const auto sent = client_->requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].url, "https://notion.test/v1/search");
    // An absent query and a null query both leave "query" out of the body; " x " is sent trimmed
    // as "x".
    EXPECT_EQ(Json::parse(sent[0].body).count("query"), 0u);
    EXPECT_EQ(Json::parse(sent[1].body).count("query"), 0u);
    EXPECT_EQ(Json::parse(sent[2].body)["query"], "x");
    // "/" is not an allowed identifier character, so the page command is refused with the
    // invalid-identifier message.
    EXPECT_EQ(call("browser_notion_page", R"({"pageId":"a/b"})"), "error: Invalid Notion page identifier.");
}

}  // namespace
}  // namespace vantrel::ai
