#include "app/update_restart.h"

#include <QCoreApplication>
#include <QTimer>

#include <memory>

#include "platform/http/http.h"
#include "app/services.h"
#include "shell/data_folders.h"
#include "updates/commands.h"
#include "updates/download.h"
#include "updates/system.h"

namespace vantrel::app {

void install_update_restart(ShellServices& services) {
    // The application closes a moment after the hand-over's reply has been posted, so the
    // reply reaches the page first; exit status 0.
    static std::unique_ptr<updates::RestartPlatform> restart;
    restart = updates::system_restart_platform([] {
        QMetaObject::invokeMethod(
            qApp, [] { QTimer::singleShot(250, qApp, [] { QCoreApplication::exit(0); }); }, Qt::QueuedConnection);
    });
    updates::install_update_commands(
        services.dispatcher,
        updates::UpdateServices{
            [] { return http::make_curl_client(); },
            [] { return folders::updates_folder(folders::process_env, folders::process_temp_dir()); },
            updates::official_download_host(),
            &services.events,
            restart.get(),
            &updates::verified_installers(),
        });
}

}  // namespace vantrel::app
