#pragma once
// The seven activity commands on the dispatcher. The store's three run on the serial
// queue (whole-file writes of up to 8 MiB, flushed to the disk); the view's four run on
// the user-interface thread, where the view lives.
#include <filesystem>
#include <functional>

#include "activity/view.h"
#include "shell/dispatcher.h"

namespace vantrel::activity {

// The activity folder, worked out again on every use.
using FolderSource = std::function<std::filesystem::path()>;

void install_store_commands(Dispatcher& dispatcher, FolderSource folder);
// `host` must outlive the dispatcher.
void install_view_commands(Dispatcher& dispatcher, ViewHost& host);

}  // namespace vantrel::activity
