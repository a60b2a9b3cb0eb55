#pragma once
// The two update commands on the dispatcher: `download_official_update` (async, a blocking
// job on the worker pool) and `restart_into_update` (sync, on the serial queue: it hashes
// the installer again before handing it over).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/http/http.h"
#include "shell/dispatcher.h"
#include "shell/events.h"
#include "updates/restart.h"

namespace vantrel::updates {

struct UpdateServices {
    std::function<std::unique_ptr<http::Client>()> make_client;
    std::function<std::filesystem::path()> folder;  // the updates folder, worked out on every use
    std::string download_host;
    EventSink* events = nullptr;
    RestartPlatform* restart = nullptr;         // must outlive the dispatcher
    VerifiedInstallers* verified = nullptr;     // must outlive the dispatcher
};

void install_update_commands(Dispatcher& dispatcher, UpdateServices services);

}  // namespace vantrel::updates
