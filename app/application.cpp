#include "app/application.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/process/process.h"
#include "app/app_scheme.h"
#include "app/bridge.h"
#include "app/browser_tabs.h"
#include "app/main_window.h"
#include "app/services.h"
#include "app/webview_registry.h"
#include "app/workspace_page.h"
#include "shell/config.h"
#include "shell/data_folders.h"
#include "shell/dispatcher.h"
#include "shell/events.h"
#include "shell/startup.h"

namespace vantrel::app {
namespace {

constexpr const char* kFatal = "error while running Corvella Browser";

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The web engine's helper process must exist, or the first webview aborts the process.
std::string missing_runtime() {
    QString helper = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (helper.isEmpty())
        helper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    if (QFileInfo(helper).isExecutable()) return {};
    return "the Qt WebEngine runtime could not be found (" + helper.toStdString() +
           "); install it with the package libqt6webenginecore6-bin, or set QTWEBENGINEPROCESS_PATH";
}

std::string missing_display() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    return "no display is available; set DISPLAY, or QT_QPA_PLATFORM=offscreen to run without one";
}

class BridgeEvents final : public EventSink {
public:
    explicit BridgeEvents(Bridge& bridge) : bridge_(&bridge) {}
    void send(std::string_view name, const Json& payload) override {
        if (bridge_) bridge_->post_event(qstr(name), QString::fromStdString(payload.dump()));
    }

private:
    QPointer<Bridge> bridge_;
};

struct RestartRequest {
    bool requested = false;
    std::filesystem::path executable;
};

// Where the native record of the one-time reset is kept: beside the stored host list.
Result<std::filesystem::path> reset_marker_file() {
    auto folder = folders::shell_folder(folders::process_env);
    if (!folder) return Error{folder.error()};
    return *folder / std::string(startup::kShellResetFile);
}

void register_shell_commands(Dispatcher& dispatcher, RestartRequest& restart) {
    dispatcher.add("installed_app_version", [](const Args&) -> Reply { return Json(std::string(config::kVersion)); });
    dispatcher.add("restart_after_shell_reset", [&restart](const Args&) -> Reply {
        auto exe = process::posix_processes().executable_path();
        if (!exe) return Error{exe.error()};
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*exe, ec))
            return Error{ec ? ec.message() : std::string("The program file is missing.")};
        // This version's reset is done: later starts open the workspace without the loader.
        // Without the record the loader's hand-off simply forwards them, so a failure to
        // write it is no reason to stay.
        if (auto marker = reset_marker_file()) (void)startup::record_shell_reset(*marker, config::kVersion);
        // The new instance starts only after this one has closed its pages and released
        // the web profile; otherwise it could find local storage locked or empty.
        restart.requested = true;
        restart.executable = *exe;
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        return Json();
    });
}

constexpr int kTaskGraceMs = 2000;

// SIGTERM and SIGINT (a logout, Ctrl+C) end the event loop like closing the window, so the
// engine writes local storage and IndexedDB out before the process goes.
int quit_pipe[2] = {-1, -1};

void on_quit_signal(int) {
    const char byte = 1;
    [[maybe_unused]] auto n = ::write(quit_pipe[1], &byte, 1);
}

void quit_on_signals(QObject* parent) {
    if (::pipe2(quit_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(quit_pipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char sink[16];
        while (::read(quit_pipe[0], sink, sizeof sink) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void relaunch_if_requested(const RestartRequest& restart) {
    if (!restart.requested) return;
    // The relaunched program gets no arguments.
    auto started = process::posix_processes().start_detached(process::Command{restart.executable.string(), {}, {}});
    if (!started) std::fprintf(stderr, "%s: %s\n", kFatal, started.error().c_str());
}

}  // namespace

int run_interactive(int argc, char** argv) {
    for (const std::string& problem : {missing_display(), missing_runtime()}) {
        if (!problem.empty()) {
            std::fprintf(stderr, "%s: %s\n", kFatal, problem.c_str());
            return 1;
        }
    }

    RestartRequest restart;
    int status = 0;
    {
        register_app_scheme();
        register_inspect_scheme();
        QCoreApplication::setApplicationName(qstr(config::kAppIdentifier));
        QCoreApplication::setApplicationVersion(qstr(config::kVersion));
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QApplication app(argc, argv);
        QApplication::setApplicationDisplayName(qstr(config::kProductName));
        quit_on_signals(&app);

        PoolExecutor executor;
        Dispatcher dispatcher(executor);
        WebviewRegistry registry;

        // One persistent profile shared by the workspace, tabs and other webviews.
        auto* profile = new QWebEngineProfile(QStringLiteral("vantrel"));
        profile->installUrlSchemeHandler(QByteArray(config::kAppScheme.data(), int(config::kAppScheme.size())),
                                         new AppSchemeHandler(profile));

        auto window = std::make_unique<MainWindow>();
        auto* view = new QWebEngineView();
        auto* page = new WorkspacePage(profile, view);
        view->setPage(page);
        window->set_workspace_view(view);
        registry.add(qstr(config::kMainWindow.label), view);

        Bridge bridge(dispatcher);
        bridge.attach(page);
        BridgeEvents events(bridge);
        register_shell_commands(dispatcher, restart);
        ShellServices services{dispatcher, events, registry, *window, *profile, executor};
        install_features(services);

        // Page-load hook: the hand-off runs once the loader page has finished loading,
        // never on the workspace page itself.
        const QString main_label = qstr(config::kMainWindow.label);
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [page, main_label](bool ok) {
            if (ok && startup::should_run_handoff(main_label.toStdString(), true, page->url().path().toStdString()))
                page->runJavaScript(QString::fromStdString(startup::handoff_script(config::kVersion)));
        });

        // The loader page only runs the one-time reset; once it is recorded, start on the workspace.
        const auto marker = reset_marker_file();
        const bool reset_done = marker && startup::shell_reset_recorded(*marker, config::kVersion);
        view->setUrl(QUrl(qstr(config::app_origin() + "/" + startup::first_address(reset_done, config::kVersion))));
        window->show();
        status = app.exec();

        // Close every page before the profile, and the profile before the application, so
        // the engine writes its storage out.
        registry.remove(main_label);
        window.reset();
        delete profile;

        // Commands still running (a long download, an answer on its way) must not keep a
        // closed program alive: give them a moment, then leave without waiting for them.
        if (!executor.wait_for(kTaskGraceMs)) {
            relaunch_if_requested(restart);
            std::fflush(nullptr);
            std::_Exit(status);
        }
    }

    relaunch_if_requested(restart);
    return status;
}

}  // namespace vantrel::app
