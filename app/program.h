#pragma once
// The program: the one object that owns every shared backend and the Qt hosts the
// features act through. Members are built in the order written here and destroyed in
// reverse; register_every_command() (program.cpp) installs the features on them, in order.
#include <filesystem>
#include <memory>
#include <optional>

#include "app/activity_view.h"
#include "app/bridge.h"
#include "app/browser_tabs.h"
#include "app/desktop_folders.h"
#include "app/main_window.h"
#include "app/page_tools.h"
#include "app/shield_requests.h"
#include "app/webview_registry.h"
#include "downloads/quarantine.h"
#include "downloads/scanner.h"
#include "platform/http/http.h"
#include "platform/process/process.h"
#include "platform/secrets/secrets.h"
#include "shell/clock.h"
#include "shell/dispatcher.h"
#include "shield/state.h"
#include "updates/restart.h"
#include "updates/verified.h"

class QWebEngineProfile;

namespace vantrel::app {

class Program {
public:
    // Needs the QApplication, with the app and report schemes registered before it.
    // Builds the web profile, the main window with the workspace page and its bridge, and
    // registers every command.
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the window on the workspace's first address.
    void show();
    // Closes every page, then the profile, so that the engine writes its storage out.
    void close_pages();
    // Waits up to `ms` for running commands; false when some are still running.
    bool wait_for_commands(int ms) { return executor.wait_for(ms); }

    // Shared backends: the features get references to these and build none of their own.
    SystemClock clock;
    process::Processes& processes;
    std::unique_ptr<http::Client> http;                     // one libcurl client for every command
    std::unique_ptr<secrets::CredentialStore> credentials;  // one credential store (Secret Service)
    shield::ShieldState shield;                             // modes, counts, recent hosts, host list
    downloads::DownloadManager downloads;                   // the running managed downloads
    downloads::ClamAvScanner scanner;
    updates::VerifiedInstallers verified_updates;
    std::unique_ptr<updates::RestartPlatform> update_restart;
    // Set by restart_after_shell_reset: the program starts again once this one has closed.
    std::optional<std::filesystem::path> relaunch;

    // Commands: where handlers run, and the table of handlers.
    PoolExecutor executor;
    Dispatcher dispatcher;

    // The window: every webview by label, the shared web profile, the main window with the
    // workspace page, the bridge on that page and the events that go out through it.
    WebviewRegistry registry;
    QWebEngineProfile* profile;  // deleted by close_pages()
    std::unique_ptr<MainWindow> window;
    Bridge bridge;
    BridgeEvents events;

    // The Qt hosts behind the features' commands.
    BrowserTabs tabs;
    PageTools page_tools;
    ShieldTabScripts shield_tabs;
    ActivityView activity_view;
    QtDesktopFolders folders;
};

// Registers every feature's commands and tab hooks on the program's backends. The order is
// the one written there; program.cpp says where it matters.
void register_every_command(Program& program);

}  // namespace vantrel::app
