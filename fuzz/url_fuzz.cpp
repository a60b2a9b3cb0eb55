// The URL parser on any text: whatever it accepts, it serialises to an address that it
// accepts again and that means the same; relative to an accepted base as well.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/url/url.h"

namespace {

void must(bool holds, const char* what, std::string_view input, const std::string& detail) {
    if (holds) return;
    std::fprintf(stderr, "%s\ninput: %.*s\n%s\n", what, int(input.size()), input.data(), detail.c_str());
    std::abort();
}

void round_trip(std::string_view input, const vantrel::url::Url* base) {
    auto first = vantrel::url::parse(input, base);
    if (!first) return;
    const std::string href = first->href();
    auto again = vantrel::url::parse(href);
    must(again.ok(), "a serialised address does not parse again", input, href + "\n" + (again ? "" : again.error()));
    must(again->href() == href, "a serialised address changes when parsed again", input, href + "\n" + again->href());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    round_trip(text, nullptr);
    // The part after the first line feed, if any, read relative to the first line.
    if (const auto nl = text.find('\n'); nl != std::string_view::npos) {
        auto base = vantrel::url::parse(text.substr(0, nl));
        if (base) round_trip(text.substr(nl + 1), &*base);
    }
    return 0;
}
