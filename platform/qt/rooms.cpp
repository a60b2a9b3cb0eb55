// One line per room: each installs its own command handlers and webview hooks.
#include "platform/qt/browser_tabs.h"
#include "platform/qt/services.h"
#include "downloads/commands.h"

namespace vantrel::qt {

void install_rooms(ShellServices& services) {
    downloads::install_commands(services.dispatcher, services.events);
    install_browser(services);
}

}  // namespace vantrel::qt
