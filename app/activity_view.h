#pragma once
// The activity room on the real window: the event store's commands and the activity view,
// a child webview of the main window on the shared profile (no bridge in it).
namespace vantrel::app {

struct ShellServices;

void install_activity_view(ShellServices& services);

}  // namespace vantrel::app
