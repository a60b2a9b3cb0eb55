#pragma once
// The seven activity commands on the dispatcher. The store's three run on the serial
// queue (whole-file writes of up to 8 MiB, flushed to the disk); the view's four run on
// the user-interface thread, where the view lives.
#include <filesystem>
#include <functional>

#include "activity/view.h"
#include "shell/dispatcher.h"

namespace vantrel::activity {

// What the commands use. The view host must outlive the dispatcher.
struct ActivityDeps {
    std::function<std::filesystem::path()> folder;  // the activity folder, worked out on every use
    ViewHost& view;
};

void register_activity_commands(Dispatcher& dispatcher, ActivityDeps deps);

}  // namespace vantrel::activity
