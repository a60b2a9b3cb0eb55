#pragma once
// The download guard's commands: assessment and policy, the two ways into the quarantine,
// control of managed downloads, scanning and release.
#include <filesystem>
#include <functional>
#include <memory>

#include "downloads/folders.h"
#include "downloads/quarantine.h"
#include "downloads/scanner.h"
#include "platform/http/http.h"
#include "shell/clock.h"
#include "shell/dispatcher.h"
#include "shell/events.h"

namespace vantrel::downloads {

// What the commands use. The referenced objects must outlive the dispatcher.
struct DownloadsDeps {
    EventSink& events;
    http::Client& http;
    Scanner& scanner;
    const Clock& clock;
    DownloadManager& manager;
    // The quarantine folder, looked up again for every command.
    std::function<std::filesystem::path()> quarantine_folder;
    // Bounds; tests shorten them.
    std::chrono::milliseconds read_timeout{45'000};
    std::chrono::milliseconds managed_timeout{900'000};
    std::chrono::milliseconds pause_poll{120};
    // The desktop's folders for released files; without them those commands refuse.
    DesktopFolders* folders = nullptr;
};

inline constexpr std::string_view kFoldersUnavailable = "Folders of the desktop are unavailable.";

// Registers the guard's commands: the seven of the guard, the scanner's state, and the
// Downloads folder, folder chooser and file manager for released files.
void register_downloads_commands(Dispatcher& dispatcher, DownloadsDeps deps);

}  // namespace vantrel::downloads
