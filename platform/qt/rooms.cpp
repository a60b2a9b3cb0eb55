// One line per room: each installs its own command handlers and webview hooks.
#include "platform/qt/services.h"

namespace vantrel::qt {

void install_rooms(ShellServices& services) {
    (void)services;
}

}  // namespace vantrel::qt
