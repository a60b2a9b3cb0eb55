#pragma once
// The page runtime: a script evaluated into a tab's document whenever its shield mode is
// set. It records the mode in window.__corvellaShieldMode every time and, once per
// document, refuses mining workers, answers the do-not-track query, flattens the CPU,
// memory and WebGL vendor figures in strict mode, and strips click-tracking parameters
// from the address.
#include <string>
#include <string_view>

namespace vantrel::shield {

// `mode` is a normalised mode; it is written into the script as a JSON string literal.
std::string runtime_script(std::string_view mode);

}  // namespace vantrel::shield
