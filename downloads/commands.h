#pragma once
// The download guard's commands: assessment and policy, the two ways into the quarantine,
// control of managed downloads, scanning and release.
#include <filesystem>
#include <functional>
#include <memory>

#include "downloads/quarantine.h"
#include "downloads/scanner.h"
#include "platform/http/http.h"
#include "shell/dispatcher.h"
#include "shell/events.h"

namespace vantrel::downloads {

// What the commands use from outside; the real program's in install_commands().
struct Backends {
    std::shared_ptr<http::Client> client;
    std::shared_ptr<Scanner> scanner;
    // The quarantine folder, looked up again for every command.
    std::function<std::filesystem::path()> quarantine_folder;
    std::function<std::int64_t()> now;
    Guarded<DownloadMap>* manager = nullptr;  // the process-wide manager when null
    // Bounds; tests shorten them.
    std::chrono::milliseconds read_timeout{45'000};
    std::chrono::milliseconds managed_timeout{900'000};
    std::chrono::milliseconds pause_poll{120};
};

// Registers the seven commands with these backends.
void register_commands(Dispatcher& dispatcher, EventSink& events, Backends backends);

// The program's backends: libcurl, ClamAV at its fixed paths, the data-folder rule, the
// system clock and the process-wide download manager.
void install_commands(Dispatcher& dispatcher, EventSink& events);

}  // namespace vantrel::downloads
