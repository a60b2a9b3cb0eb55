// The host-list parser on any text: the stored form of what it accepts reads back as the
// same set of hosts, and every accepted host follows the list's rules.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shield/host_list.h"

namespace {

void must(bool holds, const char* what, std::string_view detail) {
    if (holds) return;
    std::fprintf(stderr, "%s: %.*s\n", what, int(detail.size()), detail.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel::shield;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const HostSet hosts = parse_hosts(text);
    for (std::string_view host : hosts.sorted()) {
        must(!host.empty() && host.size() <= kMaxHostBytes, "host length", host);
        must(host.find('.') != std::string_view::npos && host != "localhost", "host without a dot", host);
        must(!host.ends_with('.'), "host with a final dot", host);
        must(host.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ#\n") == std::string_view::npos, "host not lowered", host);
    }
    const std::string stored = stored_text(hosts);
    const HostSet again = parse_hosts(stored);
    must(again.size() == hosts.size(), "stored list reads back with another size", stored);
    must(stored_text(again) == stored, "stored list reads back with other hosts", stored);
    return 0;
}
