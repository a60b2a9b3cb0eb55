#pragma once
// The shield's shared state: every tab's mode, block count and recent hosts, and the loaded
// host list. The program owns one and hands it to the commands and to every tab's filter;
// tests make their own. Each part sits behind a lock of its own (see shell/shared_state.h
// for the rules every such object follows).
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "shell/shared_state.h"

namespace vantrel::shield {

class HostSet;  // shield/host_set.h

inline constexpr std::string_view kShieldStateUnavailable = "Shield state unavailable.";
inline constexpr std::string_view kShieldCountersUnavailable = "Shield counters unavailable.";

// Keyed by the tab identifier exactly as the front end sent it (not the label). Entries
// outlive their tab: an identifier used again sees the earlier values.
//
// Modes are kept for at most 4,096 identifiers (far more tabs than a session opens): past
// that, the identifier whose mode was set longest ago is forgotten and reads "standard"
// again. An identifier longer than any valid one (80 characters of up to four bytes) is
// not kept at all.
class ShieldModes {
public:
    static constexpr std::size_t kMaxTabs = 4096;
    static constexpr std::size_t kMaxKeptIdBytes = 320;
    using Map = std::map<std::string, std::string, std::less<>>;

    Map::const_iterator find(std::string_view tab_id) const { return modes_.find(tab_id); }
    Map::const_iterator end() const { return modes_.end(); }
    std::size_t size() const { return modes_.size(); }

    void set(std::string_view tab_id, std::string_view mode) {
        if (tab_id.size() > kMaxKeptIdBytes) return;
        if (auto it = modes_.find(tab_id); it != modes_.end()) {
            it->second = mode;
            std::erase(order_, it->first);
        } else {
            if (modes_.size() >= kMaxTabs && !order_.empty()) {
                modes_.erase(order_.front());
                order_.pop_front();
            }
            modes_.emplace(std::string(tab_id), std::string(mode));
        }
        order_.emplace_back(tab_id);
    }

private:
    Map modes_;
    std::deque<std::string> order_;  // identifiers, the one set longest ago first
};
using ShieldCounters = std::map<std::string, uint64_t, std::less<>>;
using ShieldRecentHosts = std::map<std::string, std::deque<std::string>, std::less<>>;  // newest first
// The loaded host list: replaced as a whole, never edited; null until first loaded. The
// request filter probes it under the lock; the old list is freed after the swap, outside it.
using ShieldHostSet = std::shared_ptr<const HostSet>;

struct ShieldState {
    Guarded<ShieldModes> modes{kShieldStateUnavailable};
    Guarded<ShieldCounters> counters{kShieldCountersUnavailable};
    Guarded<ShieldRecentHosts> recent_hosts{kShieldCountersUnavailable};
    Guarded<ShieldHostSet> host_set{kShieldStateUnavailable};
};

}  // namespace vantrel::shield
