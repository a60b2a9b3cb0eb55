#pragma once
// The two update commands on the dispatcher: `download_official_update` (async, a blocking
// job on the worker pool) and `restart_into_update` (sync, on the serial queue: it hashes
// the installer again before handing it over).
#include <filesystem>
#include <functional>
#include <string>

#include "platform/http/http.h"
#include "shell/dispatcher.h"
#include "shell/events.h"
#include "updates/restart.h"

namespace vantrel::updates {

// What the commands use. The referenced objects must outlive the dispatcher.
struct UpdatesDeps {
    http::Client& http;
    EventSink& events;
    RestartPlatform& restart;
    const Clock& clock;  // names the update helper's copy
    VerifiedInstallers& verified;
    std::function<std::filesystem::path()> folder;  // the updates folder, worked out on every use
    std::string download_host;
};

void register_updates_commands(Dispatcher& dispatcher, UpdatesDeps deps);

}  // namespace vantrel::updates
