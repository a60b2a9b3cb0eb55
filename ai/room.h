#pragma once
// The AI and integrations room: installs its twelve command handlers into the dispatcher.
#include <memory>
#include <string>

#include "ai/capture.h"
#include "ai/generate.h"
#include "ai/ollama.h"
#include "platform/http/http.h"
#include "platform/process/process.h"
#include "platform/secrets/secrets.h"

namespace vantrel {
class Dispatcher;
}

namespace vantrel::ai {

// What the handlers reach: one HTTP client and one credential store for all commands,
// the process functions, and where the outside services are.
struct RoomBackends {
    std::shared_ptr<http::Client> http;
    std::shared_ptr<secrets::CredentialStore> store;
    process::Processes* processes = nullptr;
    AiEndpoints ai;
    std::string notion_base;
    RunnerSettings runner;
    AddressRule address_rule;
};

// libcurl, the Secret Service, the POSIX processes and the build settings.
RoomBackends shipped_backends();

// Registers browser_ai_*, browser_notion_*, browser_ollama_* and browser_capture_page.
// The key commands run on the serial queue: a locked keyring may block until the user
// answers its prompt, and that must never hold up the user-interface thread.
void install_ai_room(Dispatcher& dispatcher, RoomBackends backends);
inline void install_ai_room(Dispatcher& dispatcher) { install_ai_room(dispatcher, shipped_backends()); }

}  // namespace vantrel::ai
