#pragma once
// Pieces every AI and integrations command shares.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "platform/result.h"

namespace vantrel::ai {

using Json = nlohmann::ordered_json;

// Parses a response body as JSON. A body that is not JSON gives the client's decoding
// error: one sentence naming the byte where reading stopped.
Result<Json> decode_json(std::string_view body);

// Provider kinds as every command sees them: white space trimmed at both ends, then full
// Unicode lower-casing.
std::string normalise_provider(std::string_view provider);

// True for 127.0.0.0/8, ::1 and the name "localhost" (the serialised host of a parsed URL).
bool is_loopback_host(std::string_view serialised_host);

}  // namespace vantrel::ai
