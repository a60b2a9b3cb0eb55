#pragma once
// Reading command arguments: the shared value rules (tab identifier → webview label,
// bounds) and the check of an argument object against a command's row in the table.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/commands.h"

namespace vantrel {

using Json = nlohmann::ordered_json;

// A rectangle in logical pixels relative to the main window's client area, already
// clamped: x, y >= 0 and width, height >= 1.
struct Bounds {
    double x = 0;
    double y = 0;
    double width = 1;
    double height = 1;
    bool operator==(const Bounds&) const = default;
};

struct SitePermissions {
    bool camera = false;
    bool microphone = false;
    bool location = false;
    bool notifications = false;
    bool clipboard = false;
    bool operator==(const SitePermissions&) const = default;
};

// The deepest nesting of arrays and objects accepted in command arguments and in any JSON
// the program reads back: one limit, so that whatever is accepted can also be loaded
// again, and no reader or writer runs out of stack on it.
inline constexpr std::size_t kMaxJsonNesting = 10'000;

// Deepest array/object nesting of a JSON text, strings skipped. Linear, no recursion;
// counting stops once `stop_above` is passed.
std::size_t json_nesting_depth(std::string_view text, std::size_t stop_above = kMaxJsonNesting);

inline constexpr std::string_view kInvalidTabIdentifier = "Invalid browser tab identifier.";
inline constexpr size_t kMaxTabIdentifierChars = 80;

// "browser_" + the identifier with every character outside [A-Za-z0-9-] replaced by
// one "_"; 1 to 80 characters after replacement.
Result<std::string> tab_label(std::string_view tab_id);

// Clamping applied wherever bounds reach a webview; NaN counts as "not a number".
Bounds clamp_bounds(double x, double y, double width, double height);

// Shape checks used by the argument check, exposed for handlers that read nested values.
std::optional<Bounds> read_bounds(const Json& value);
std::optional<SitePermissions> read_permissions(const Json& value);

// Checks `args` against the command's argument list in order; the first missing or
// mistyped key gives the rejection message, which names the command and the key.
Status check_arguments(const commands::CommandSpec& command, const Json& args);

// Typed access to an argument object that passed check_arguments.
class Args {
public:
    explicit Args(const Json& args) : args_(args) {}

    std::string string(std::string_view key) const;
    bool boolean(std::string_view key) const;
    Bounds bounds(std::string_view key) const;
    SitePermissions permissions(std::string_view key) const;
    const Json& value(std::string_view key) const;  // objects and arrays
    std::optional<std::string> nullable_string(std::string_view key) const;
    const Json& raw() const { return args_; }

private:
    const Json& args_;
};

}  // namespace vantrel
