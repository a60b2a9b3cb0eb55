#pragma once
// The update hand-over on the real program: this system's restart platform, closing the
// application a moment after the hand-over's reply has been posted.
#include <memory>

#include "updates/restart.h"

namespace vantrel::app {

std::unique_ptr<updates::RestartPlatform> update_restart_platform();

}  // namespace vantrel::app
