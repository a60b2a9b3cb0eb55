// File inspection on any leading bytes and any extension: never fails, and its verdict is
// consistent (a mismatch or risky content always comes with a reason).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "downloads/inspection.h"
#include "platform/text/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The first byte chooses how many of the next bytes form the extension.
    const std::size_t ext_size = size == 0 ? 0 : std::min<std::size_t>(std::uint8_t(bytes[0]) % 8, size - 1);
    // Extensions reach the inspection as file_extension() gives them: valid UTF-8, lower case.
    const std::string extension =
        vantrel::text::ascii_lower(vantrel::text::to_valid_utf8(bytes.substr(size == 0 ? 0 : 1, ext_size)));
    const std::string_view head = bytes.substr(size == 0 ? 0 : 1 + ext_size);
    const auto inspection = vantrel::downloads::inspect_head(head, extension);
    if ((inspection.mismatch || inspection.risky_content) && inspection.reasons.empty()) {
        std::fprintf(stderr, "a distrusted file without a reason\n");
        std::abort();
    }
    (void)vantrel::downloads::to_json(inspection).dump();
    return 0;
}
