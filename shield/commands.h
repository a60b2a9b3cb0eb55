#pragma once
// The shield's four commands: browser_set_shield_mode, browser_shield_status,
// browser_shield_list_status and browser_update_shield_list.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http/http.h"
#include "shell/args.h"
#include "shell/data_folders.h"
#include "shell/dispatcher.h"
#include "shield/state.h"

namespace vantrel::shield {

// The webview side of the mode command. Runs on the webviews' thread.
class TabScripts {
public:
    virtual ~TabScripts() = default;
    // Evaluates `script` in the webview `label` when there is one; the outcome is not awaited
    // and a missing webview or a failed evaluation is not an error.
    virtual void run_if_exists(std::string_view label, std::string_view script) = 0;
};

struct ShieldStatus {
    std::string mode;
    std::uint64_t blocked = 0;
    std::vector<std::string> recent;  // newest first
};

// {"mode", "blocked", "recent"}
Json to_json(const ShieldStatus& status);

// The tab's mode ("standard" when unset), its count and a copy of its recent hosts. The
// identifier is not checked.
Result<ShieldStatus> read_status(ShieldState& state, std::string_view tab_id);

// Normalises and stores the mode first, then checks the identifier, evaluates the page
// runtime in the tab when it exists and reports the status with the stored mode.
Result<ShieldStatus> set_mode(ShieldState& state, TabScripts& tabs, std::string_view tab_id, std::string_view mode);

// What the commands use. The referenced objects must outlive the dispatcher.
struct ShieldDeps {
    ShieldState& state;
    TabScripts& tabs;
    http::Client& http;
    folders::EnvLookup env;  // where the data folder is
    std::string endpoint;    // hosts-list server
};

void register_shield_commands(Dispatcher& dispatcher, ShieldDeps deps);

// At start-up: reloads the stored list into the shared host set on the executor's serial
// queue (the status command's reload, off the UI thread and in order with status queries),
// so listed hosts are blocked from the first tab on without waiting for the first status
// query. A missing or unreadable list leaves the set empty, as the status command would.
void load_stored_list_at_start(ShieldState& state, Executor& executor, folders::EnvLookup env);

}  // namespace vantrel::shield
