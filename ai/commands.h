#pragma once
// The AI and integrations commands: answers from web sources, provider keys and the
// integration token, the local model runner, Notion pages and page capture.
#include <string>

#include "ai/capture.h"
#include "ai/generate.h"
#include "ai/ollama.h"
#include "platform/http/http.h"
#include "platform/process/process.h"
#include "platform/secrets/secrets.h"
#include "shell/dispatcher.h"

namespace vantrel::ai {

// What the commands use: one HTTP client and one credential store for all of them, the
// process functions, and where the outside services are. The referenced objects must
// outlive the dispatcher.
struct AiDeps {
    http::Client& http;
    secrets::CredentialStore& store;
    process::Processes& processes;
    AiEndpoints ai;
    std::string notion_base;
    RunnerSettings runner;
    AddressRule address_rule;
};

// Registers browser_ai_*, browser_notion_*, browser_ollama_* and browser_capture_page.
// The key commands run on the serial queue: a locked keyring may block until the user
// answers its prompt, and that must never hold up the user-interface thread.
void register_ai_commands(Dispatcher& dispatcher, AiDeps deps);

}  // namespace vantrel::ai
