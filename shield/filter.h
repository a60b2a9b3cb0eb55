#pragma once
// The shield's per-request decision. Every tab has a mode ("standard", "strict" or
// "off"); in any mode but "off" a request is blocked when its host is one of the built-in
// tracker domains or a subdomain of one, when the loaded host list names it exactly, or,
// in strict mode, when it lies outside the tab's first-party host. Each block is counted
// per tab and its host remembered among the tab's recent hosts.
//
// The filter runs on the UI thread for every request of every tab: host extraction and
// the decision never allocate.
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shield/host_set.h"

namespace vantrel::shield {

enum class Mode : std::uint8_t { Standard, Strict, Off };

inline constexpr std::string_view kStandard = "standard";
inline constexpr std::string_view kStrict = "strict";
inline constexpr std::string_view kOff = "off";

// Exact comparison: "strict" and "off" stay, anything else (other cases, "") is "standard".
std::string_view normalise_mode(std::string_view mode);
// Reading a stored mode text.
Mode mode_of(std::string_view mode);
std::string_view mode_name(Mode mode);

enum class Category : std::uint8_t { Advertising, Analytics, SocialSdk, Mining };

struct BuiltinDomain {
    std::string_view domain;
    Category category;
};

// The 20 tracker domains blocked in every mode but "off", with their subdomains.
extern const std::array<BuiltinDomain, 20> kBuiltinDomains;

// The built-in domain that `host` equals or is a subdomain of, in table order.
const BuiltinDomain* builtin_match(std::string_view host) noexcept;

// The host of a request address as the URL parser serialises it ("example.com",
// "192.0.2.1", "[::1]"), ASCII lower-cased and without final dots, so that
// "tracker.example." and "tracker.example" are one host; "" when the address has no host,
// nothing when it does not parse. Addresses in canonical form (what the engine hands over)
// are read in place and the result is a view into `url`; anything else goes through the
// full parser into `scratch`.
std::optional<std::string_view> read_request_host(std::string_view url, std::string& scratch);

// The same, with an address that does not parse read as having no host.
std::string_view request_host(std::string_view url, std::string& scratch);

// A host name as another component words it (the engine's own reading of an address):
// ASCII lower-cased, final dots removed.
std::string comparable_host(std::string_view host);

// The first-party host of a tab from its first address, by the same rule.
std::string first_party_host(std::string_view url);

// The decision on its own. `host` and `first_party` are normalised hosts; an empty host
// is first-party and never blocked; `listed` may be null.
bool should_block(Mode mode, std::string_view first_party, std::string_view host, const HostSet* listed) noexcept;

// Newest first, at most 20, no repeats: a host already listed keeps its place.
inline constexpr std::size_t kMaxRecentHosts = 20;
void remember_host(std::deque<std::string>& recent, std::string_view host);

struct ShieldState;  // shield/state.h

// One tab's filter: its identifier and first-party host, fixed when the tab is created.
// check() reads the tab's current mode and the loaded host list from `state`, decides with
// should_block() and records a block. `state` must outlive the filter.
class RequestFilter {
public:
    RequestFilter(ShieldState& state, std::string tab_id, std::string first_party_host)
        : state_(&state), tab_id_(std::move(tab_id)), first_party_(std::move(first_party_host)) {}

    // The engine's own reading of a request's host, asked for only when this side cannot
    // read the address.
    using EngineHost = std::function<std::string()>;

    // True when the request must be refused. A request whose address this side cannot
    // read is refused in strict mode; otherwise it is judged by the engine's host text
    // (no host when `engine_host` is empty).
    bool check(std::string_view url, const EngineHost& engine_host = {}) const;

    const std::string& tab_id() const { return tab_id_; }
    const std::string& first_party() const { return first_party_; }

private:
    ShieldState* state_;
    std::string tab_id_;
    std::string first_party_;
};

}  // namespace vantrel::shield
