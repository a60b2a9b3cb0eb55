#include "app/update_restart.h"

#include <QCoreApplication>
#include <QTimer>

#include "updates/system.h"

namespace vantrel::app {

std::unique_ptr<updates::RestartPlatform> update_restart_platform() {
    // The reply reaches the page first; exit status 0.
    return updates::system_restart_platform([] {
        QMetaObject::invokeMethod(
            qApp, [] { QTimer::singleShot(250, qApp, [] { QCoreApplication::exit(0); }); }, Qt::QueuedConnection);
    });
}

}  // namespace vantrel::app
