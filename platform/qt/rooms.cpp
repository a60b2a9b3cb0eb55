// One line per room: each installs its own command handlers and webview hooks.
#include "platform/qt/browser_tabs.h"
#include "platform/qt/services.h"
#include "downloads/commands.h"
#include "ai/room.h"
#include "platform/qt/activity_room.h"
#include "platform/qt/update_room.h"
#include "platform/qt/shield_room.h"
#include "platform/qt/page_tools.h"

namespace vantrel::qt {

void install_rooms(ShellServices& services) {
    downloads::install_commands(services.dispatcher, services.events);
    ai::install_ai_room(services.dispatcher);
    install_activity_room(services);
    install_update_room(services);
    install_browser(services);
    install_page_tools(services);
    install_shield_room(services);
}

}  // namespace vantrel::qt
