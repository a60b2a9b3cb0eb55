#pragma once
// What the shell hands to each room when it installs the room's commands: the
// dispatcher, the event path to the workspace, the webview registry, the main window,
// the shared web profile and the worker pool. Created once in run_interactive().
class QWebEngineProfile;

namespace vantrel {
class Dispatcher;
class EventSink;
class Executor;
}  // namespace vantrel

namespace vantrel::app {

class MainWindow;
class WebviewRegistry;

struct ShellServices {
    Dispatcher& dispatcher;
    EventSink& events;
    WebviewRegistry& registry;
    MainWindow& window;
    QWebEngineProfile& profile;
    Executor& executor;
};

// Registers every room's command handlers and webview hooks (app/features.cpp).
// A room whose handlers are not installed leaves its commands unknown to the bridge.
void install_features(ShellServices& services);

}  // namespace vantrel::app
