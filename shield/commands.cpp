#include "shield/commands.h"

#include "shield/state.h"
#include "shield/filter.h"
#include "shield/host_list.h"
#include "shield/runtime_script.h"

namespace vantrel::shield {

namespace {

// Count, then recent hosts: the two locks are taken one after the other.
Status read_counts(std::string_view tab_id, ShieldStatus& status) {
    auto blocked = state::shield_counters().with([&](const state::ShieldCounters& counters) -> std::uint64_t {
        const auto it = counters.find(tab_id);
        return it == counters.end() ? 0 : it->second;
    });
    if (!blocked) return error(blocked.error());
    status.blocked = *blocked;
    auto recent = state::shield_recent_hosts().with([&](const state::ShieldRecentHosts& lists) {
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

Result<ShieldStatus> read_status(std::string_view tab_id) {
    auto mode = state::shield_modes().with([&](const state::ShieldModes& modes) {
        const auto it = modes.find(tab_id);
        return it == modes.end() ? std::string(kStandard) : it->second;
    });
    if (!mode) return error(mode.error());
    ShieldStatus status{std::move(*mode), 0, {}};
    if (auto st = read_counts(tab_id, status); !st) return error(st.error());
    return status;
}

Result<ShieldStatus> set_mode(TabScripts& tabs, std::string_view tab_id, std::string_view mode) {
    const std::string_view normalised = normalise_mode(mode);
    auto stored = state::shield_modes().with([&](state::ShieldModes& modes) { modes.set(tab_id, normalised); });
    if (!stored) return error(stored.error());
    auto label = tab_label(tab_id);  // the mode stays stored even when the identifier is refused
    if (!label) return error(label.error());
    tabs.run_if_exists(*label, runtime_script(normalised));
    ShieldStatus status{std::string(normalised), 0, {}};
    if (auto st = read_counts(tab_id, status); !st) return error(st.error());
    return status;
}

void install_commands(Dispatcher& dispatcher, const ShieldServices& services) {
    const ShieldServices* s = &services;
    dispatcher.add("browser_set_shield_mode", [s](const Args& args) -> Reply {
        auto status = set_mode(s->tabs, args.string("tabId"), args.string("mode"));
        if (!status) return error(status.error());
        return to_json(*status);
    });
    dispatcher.add("browser_shield_status", [](const Args& args) -> Reply {
        auto status = read_status(args.string("tabId"));
        if (!status) return error(status.error());
        return to_json(*status);
    });
    // Re-reads and parses the stored file: file work, kept off the UI thread.
    dispatcher.add(
        "browser_shield_list_status",
        [s](const Args&) -> Reply {
            auto file = folders::shield_list_file(s->env);
            if (!file) return error(file.error());
            auto status = reload_list(*file);
            if (!status) return error(status.error());
            return to_json(*status);
        },
        Placement::Serial);
    dispatcher.add("browser_update_shield_list", [s](const Args&) -> Reply {
        auto client = s->make_client();
        if (!client) return error(std::string(kListUnavailable));
        auto file = folders::shield_list_file(s->env);
        if (!file) return error(file.error());
        auto status = update_list(*client, UpdateOptions{s->endpoint}, *file);
        if (!status) return error(status.error());
        return to_json(*status);
    });
}

void load_stored_list_at_start(Executor& executor, folders::EnvLookup env) {
    executor.run_serial([env = std::move(env)] {
        auto file = folders::shield_list_file(env);
        if (file) (void)reload_list(*file);
    });
}

}  // namespace vantrel::shield
