#pragma once
// The shield's process-wide objects, each created empty on first use behind a lock of its
// own (see shell/shared_state.h for the rules every such object follows).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "shell/shared_state.h"

namespace vantrel {

namespace shield {
class HostSet;  // shield/host_set.h
}

namespace state {

inline constexpr std::string_view kShieldStateUnavailable = "Shield state unavailable.";
inline constexpr std::string_view kShieldCountersUnavailable = "Shield counters unavailable.";

// Keyed by the tab identifier exactly as the front end sent it (not the label). Entries
// outlive their tab: an identifier used again sees the earlier values.
using ShieldModes = std::map<std::string, std::string, std::less<>>;
using ShieldCounters = std::map<std::string, uint64_t, std::less<>>;
using ShieldRecentHosts = std::map<std::string, std::deque<std::string>, std::less<>>;  // newest first
// The loaded host list: replaced as a whole, never edited; null until first loaded. The
// request filter probes it under the lock; the old list is freed after the swap, outside it.
using ShieldHostSet = std::shared_ptr<const shield::HostSet>;

inline Guarded<ShieldModes>& shield_modes() {
    static Guarded<ShieldModes> g(kShieldStateUnavailable);
    return g;
}
inline Guarded<ShieldCounters>& shield_counters() {
    static Guarded<ShieldCounters> g(kShieldCountersUnavailable);
    return g;
}
inline Guarded<ShieldRecentHosts>& shield_recent_hosts() {
    static Guarded<ShieldRecentHosts> g(kShieldCountersUnavailable);
    return g;
}
inline Guarded<ShieldHostSet>& shield_host_set() {
    static Guarded<ShieldHostSet> g(kShieldStateUnavailable);
    return g;
}

}  // namespace state
}  // namespace vantrel
