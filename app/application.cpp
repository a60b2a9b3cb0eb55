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
#include <optional>
#include <string>

#include "app/app_scheme.h"
#include "app/browser_tabs.h"
#include "app/program.h"
#include "app/qt_convert.h"
#include "platform/process/process.h"
#include "shell/config.h"
#include "shell/startup.h"

namespace vantrel::app {
namespace {

constexpr const char* kFatal = "error while running Corvella Browser";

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
        while (::read(quit_pipe[0], sink, sizeof sink) > 0) {}
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

void relaunch_if_requested(const std::optional<std::filesystem::path>& executable) {
    if (!executable) return;
    // The relaunched program gets no arguments.
    auto started = process::posix_processes().start_detached(process::Command{executable->string(), {}, {}});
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

    std::optional<std::filesystem::path> relaunch;
    int status = 0;
    {
        register_app_scheme();
        // Read by the engine when it starts, with the first profile.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
                QByteArray::fromStdString(startup::with_blink_feature(
                    qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").toStdString(), startup::kRenderBlockingFeature)));
        QCoreApplication::setApplicationName(qstr(config::kAppIdentifier));
        QCoreApplication::setApplicationVersion(qstr(config::kVersion));
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QApplication app(argc, argv);
        QApplication::setApplicationDisplayName(qstr(config::kProductName));
        quit_on_signals(&app);

        auto program = std::make_unique<Program>();
        program->show();
        status = app.exec();

        // Close every page before the profile, and the profile before the application, so
        // the engine writes its storage out.
        program->close_pages();
        relaunch = program->relaunch;

        // Commands still running (a long download, an answer on its way) must not keep a
        // closed program alive: give them a moment, then leave without waiting for them.
        if (!program->wait_for_commands(kTaskGraceMs)) {
            relaunch_if_requested(relaunch);
            std::fflush(nullptr);
            std::_Exit(status);
        }
    }

    relaunch_if_requested(relaunch);
    return status;
}

}  // namespace vantrel::app
