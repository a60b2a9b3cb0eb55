/*
 * Implements the shield commands over ShieldState: reading a tab's mode, block count and recent
 * hosts, setting a tab's mode and re-running the page runtime in that tab, and reloading or
 * updating the hosts list. In this file each piece of state is read or written under its own
 * Guarded lock, and each lock is released before the next is taken. register_shield_commands
 * shares one ShieldDeps among the handlers, and the list reload at start-up and for the status
 * command runs on the serial queue.
 */
#include "shield/commands.h"

#include "shield/state.h"
#include "shield/filter.h"
#include "shield/host_list.h"
#include "shield/runtime_script.h"

namespace vantrel::shield {

namespace {

// Count, then recent hosts: the two locks are taken one after the other.
Status read_counts(ShieldState& state, std::string_view tab_id, ShieldStatus& status) {
    // A tab with no entry counts 0; a failed counters lock ends the status with its error.
    auto blocked = state.counters.with([&](const ShieldCounters& counters) -> std::uint64_t {
        const auto it = counters.find(tab_id);
        return it == counters.end() ? 0 : it->second;
    });
    TRY(blocked);
    status.blocked = *blocked;
    auto recent = state.recent_hosts.with([&](const ShieldRecentHosts& lists) {
        const auto it = lists.find(tab_id);
        return it == lists.end() ? std::vector<std::string>{}
                                 : std::vector<std::string>(it->second.begin(), it->second.end());
    });
    if (recent) status.recent = std::move(*recent);  // an unusable list reads as empty
    return {};
}

}  // namespace

Json to_json(const ShieldStatus& status) {
    return {{"mode", status.mode}, {"blocked", status.blocked}, {"recent", status.recent}};
}

Result<ShieldStatus> read_status(ShieldState& state, std::string_view tab_id) {
    auto mode = state.modes.with([&](const ShieldModes& modes) {
        const auto it = modes.find(tab_id);
        // A tab with no stored mode reads as standard; a stored mode is returned as it is.
        return it == modes.end() ? std::string(kStandard) : it->second;
    });
    TRY(mode);
    // blocked and recent start empty and are filled by read_counts.
    ShieldStatus status{std::move(*mode), 0, {}};
    TRY(read_counts(state, tab_id, status));
    return status;
}

Result<ShieldStatus> set_mode(ShieldState& state, TabScripts& tabs, std::string_view tab_id, std::string_view mode) {
    // Any text other than strict or off becomes standard, so only the three names are ever stored.
    const std::string_view normalised = normalise_mode(mode);
    auto stored = state.modes.with([&](ShieldModes& modes) { modes.set(tab_id, normalised); });
    TRY(stored);
    auto label = tab_label(tab_id);  // the mode stays stored even when the identifier is refused
    TRY(label);
    // The script is built for the normalised mode and sent to the tab's webview label; a missing
    // webview is not an error.
    tabs.run_if_exists(*label, runtime_script(normalised));
    // The reply carries the mode just stored together with the current count and recent hosts.
    ShieldStatus status{std::string(normalised), 0, {}};
    TRY(read_counts(state, tab_id, status));
    return status;
}

void register_shield_commands(Dispatcher& dispatcher, ShieldDeps deps) {
    // All handlers share one immutable copy of the dependencies; the state, tabs and client it
    // refers to are not owned by it.
    auto s = std::make_shared<const ShieldDeps>(std::move(deps));
    dispatcher.add("browser_set_shield_mode", [s](const Args& args) -> Reply {
        auto status = set_mode(s->state, s->tabs, args.string("tabId"), args.string("mode"));
        TRY(status);
        return to_json(*status);
    });
    dispatcher.add("browser_shield_status", [s](const Args& args) -> Reply {
        auto status = read_status(s->state, args.string("tabId"));
        TRY(status);
        return to_json(*status);
    });
    // Re-reads and parses the stored file: file work, kept off the UI thread.
    dispatcher.add(
        "browser_shield_list_status",
        [s](const Args&) -> Reply {
            auto file = folders::shield_list_file(s->env);
            TRY(file);
            auto status = reload_list(s->state, *file);
            TRY(status);
            // The built-in domains are blocked whatever the list holds: the popover counts them.
            Json reply = to_json(*status);
            reply["builtin_domains"] = kBuiltinDomains.size();
            return reply;
        },
        Placement::Serial);
    // Updates the list from s->endpoint through s->http into the shield list file; a missing
    // folder or a failed update becomes the reply's error.
    dispatcher.add("browser_update_shield_list", [s](const Args&) -> Reply {
        auto file = folders::shield_list_file(s->env);
        TRY(file);
        auto status = update_list(s->state, s->http, UpdateOptions{s->endpoint}, *file);
        TRY(status);
        return to_json(*status);
    });
}

void load_stored_list_at_start(ShieldState& state, Executor& executor, folders::EnvLookup env) {
    // state is captured by reference and must outlive the queued task; a missing folder or a
    // failed reload is silently dropped.
    executor.run_serial([&state, env = std::move(env)] {
        auto file = folders::shield_list_file(env);
        if (file) (void)reload_list(state, *file);
    });
}

}  // namespace vantrel::shield
