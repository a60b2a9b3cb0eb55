// One line per room: each installs its own command handlers and webview hooks.
#include "app/browser_tabs.h"
#include "app/services.h"
#include "downloads/commands.h"
#include "ai/room.h"
#include "app/activity_view.h"
#include "app/update_restart.h"
#include "app/shield_requests.h"
#include "app/page_tools.h"

namespace vantrel::app {

void install_features(ShellServices& services) {
    downloads::install_commands(services.dispatcher, services.events);
    ai::install_ai_room(services.dispatcher);
    install_activity_view(services);
    install_update_restart(services);
    install_browser(services);
    install_page_tools(services);
    install_shield_requests(services);
}

}  // namespace vantrel::app
