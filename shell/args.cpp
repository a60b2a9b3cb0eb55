/*
 * Validates and reads the JSON arguments of shell commands. check_arguments walks a command's
 * ArgSpec list and tests each value with type_matches. For Bounds and Permissions that test runs
 * the same read_bounds and read_permissions that the Args accessors later dereference, so an
 * argument object that passed the check can be read with no further checks. tab_label turns a tab
 * identifier into a webview label, and json_nesting_depth measures how deeply a JSON text nests
 * without parsing it.
 */
#include "shell/args.h"

#include <array>
#include <cmath>

#include "platform/text/text.h"

namespace vantrel {
namespace {

// ASCII letters, digits and '-' only; every other byte, including '_', is replaced in tab_label.
bool is_unreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// A JSON number, or null standing for a value that was not a number on the page side
// (JSON.stringify turns NaN and Infinity into null).
std::optional<double> number_or_nan(const Json& v) {
    if (v.is_number()) return v.get<double>();
    // A null reads as NaN, which clamp_bounds then raises to the field's floor; strings, booleans
    // and other types give nullopt and fail the shape check.
    if (v.is_null()) return std::nan("");
    return std::nullopt;
}

// Example: command "browser_close_tab", key "tabId" and what "is missing the argument" give:
// Command "browser_close_tab" is missing the argument "tabId". Callers append the rest of the
// sentence and its period.
std::string rejection(std::string_view command, std::string_view key, std::string_view what) {
    return "Command \"" + std::string(command) + "\" " + std::string(what) + " \"" + std::string(key) + "\"";
}

bool type_matches(commands::ArgType type, const Json& v) {
    using enum commands::ArgType;
    switch (type) {
        case String: return v.is_string();
        case Boolean: return v.is_boolean();
        case Object: return v.is_object();
        case Array: return v.is_array();
        // Bounds and Permissions are checked by running the full readers, so Args::bounds and
        // Args::permissions can dereference their results afterwards.
        case Bounds: return read_bounds(v).has_value();
        case Permissions: return read_permissions(v).has_value();
        case NullableString: return v.is_string() || v.is_null();
    }
    // Reached only for a value outside the enumerators.
    return false;
}

// The order matches the SitePermissions fields and the positions in the array form.
constexpr std::array<std::string_view, 5> kPermissionMembers{"camera", "microphone", "location", "notifications",
                                                             "clipboard"};

}  // namespace

// Quotes and backslash escapes are tracked so brackets inside strings don't count; closers at
// depth 0 are ignored, and whether brackets balance is not checked.
std::size_t json_nesting_depth(std::string_view text, std::size_t stop_above) {
    std::size_t depth = 0, deepest = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Example: "[{\"a\":[1]}]" reaches depth 3; with stop_above 2 the function returns 3
            // at the third opener without scanning the rest.
            if (++depth > deepest && (deepest = depth) > stop_above) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

Result<std::string> tab_label(std::string_view tab_id) {
    std::string sanitized;
    size_t chars = 0;
    // Advances by whole UTF-8 sequences, so a multi-byte character becomes one '_' and the
    // character count equals the label's length after "browser_".
    for (size_t i = 0; i < tab_id.size();) {
        const auto c = text::decode_utf8(tab_id, i);
        sanitized += (c.length == 1 && is_unreserved(static_cast<unsigned char>(tab_id[i]))) ? tab_id[i] : '_';
        i += c.length;
        // Counted after appending, so the 81st character fails; an input of "ab c" gives
        // "browser_ab_c".
        if (++chars > kMaxTabIdentifierChars) return error(std::string(kInvalidTabIdentifier));
    }
    // An empty identifier is rejected as well.
    if (chars == 0) return error(std::string(kInvalidTabIdentifier));
    return "browser_" + sanitized;
}

Bounds clamp_bounds(double x, double y, double width, double height) {
    // NaN and values below the floor become the floor, while positive infinity passes unchanged.
    // Example: (-5, NaN, 0.5, 300) gives (0, 0, 1, 300).
    auto at_least = [](double v, double floor) { return (std::isnan(v) || v < floor) ? floor : v; };
    return Bounds{at_least(x, 0), at_least(y, 0), at_least(width, 1), at_least(height, 1)};
}

std::optional<Bounds> read_bounds(const Json& value) {
    std::array<double, 4> n{};
    if (value.is_array()) {
        // The array form needs exactly four entries; the object form needs all four members and
        // ignores any others.
        if (value.size() != 4) return std::nullopt;
        for (size_t i = 0; i < 4; ++i) {
            auto v = number_or_nan(value[i]);
            if (!v) return std::nullopt;
            n[i] = *v;
        }
    } else if (value.is_object()) {
        constexpr std::array<const char*, 4> names{"x", "y", "width", "height"};
        for (size_t i = 0; i < 4; ++i) {
            auto it = value.find(names[i]);
            if (it == value.end()) return std::nullopt;
            auto v = number_or_nan(*it);
            if (!v) return std::nullopt;
            n[i] = *v;
        }
    } else {
        return std::nullopt;
    }
    return clamp_bounds(n[0], n[1], n[2], n[3]);
}

std::optional<SitePermissions> read_permissions(const Json& value) {
    std::array<bool, 5> b{};
    if (value.is_array()) {
        if (value.size() != 5) return std::nullopt;
        for (size_t i = 0; i < 5; ++i) {
            // Unlike bounds, null is not accepted here: every entry must be a boolean.
            if (!value[i].is_boolean()) return std::nullopt;
            b[i] = value[i].get<bool>();
        }
    } else if (value.is_object()) {
        for (size_t i = 0; i < 5; ++i) {
            auto it = value.find(kPermissionMembers[i]);
            if (it == value.end() || !it->is_boolean()) return std::nullopt;
            b[i] = it->get<bool>();
        }
    } else {
        return std::nullopt;
    }
    return SitePermissions{b[0], b[1], b[2], b[3], b[4]};
}

Status check_arguments(const commands::CommandSpec& command, const Json& args) {
    for (const auto& arg : command.args) {
        // When args is not an object, every argument except a NullableString is reported missing;
        // a command with an empty list accepts any value.
        auto it = args.is_object() ? args.find(arg.key) : args.end();
        if (!args.is_object() || it == args.end()) {
            if (arg.type == commands::ArgType::NullableString) continue;  // may be absent
            return error(rejection(command.name, arg.key, "is missing the argument") + ".");
        }
        // Example rejection: Command "browser_set_tab_visible" needs the argument "visible" to be
        // a boolean.
        if (!type_matches(arg.type, *it))
            return error(rejection(command.name, arg.key, "needs the argument") + " to be " +
                         std::string(commands::type_name(arg.type)) + ".");
    }
    return {};
}

// at() throws when the key is missing and get<>() throws when the type differs, so these accessors
// assume check_arguments passed on the same object, which must outlive this Args.
std::string Args::string(std::string_view key) const { return args_.at(key).get<std::string>(); }

bool Args::boolean(std::string_view key) const { return args_.at(key).get<bool>(); }

Bounds Args::bounds(std::string_view key) const { return *read_bounds(args_.at(key)); }

SitePermissions Args::permissions(std::string_view key) const { return *read_permissions(args_.at(key)); }

const Json& Args::value(std::string_view key) const { return args_.at(key); }

std::optional<std::string> Args::nullable_string(std::string_view key) const {
    auto it = args_.find(key);
    // An absent key and an explicit null both give nullopt.
    if (it == args_.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace vantrel
