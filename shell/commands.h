#pragma once
// The command and event registry: every command the workspace may invoke, with its
// arguments in reading order, its result and how it runs; every event the native side
// emits. The dispatcher, the argument readers and docs/commands.md all read this table.
#include <span>
#include <string_view>

namespace vantrel::commands {

enum class ArgType {
    String,         // JSON string
    Boolean,        // JSON true/false
    Object,         // JSON object (its members are read by the handler)
    Array,          // JSON array
    Bounds,         // object {x,y,width,height} or array [x,y,w,h]
    Permissions,    // object of five booleans or array of five booleans
    NullableString  // string, null, or absent
};

enum class Mode {
    Sync,   // one at a time, reply when the handler returns
    Async,  // a task on the worker pool; several may be in flight
};

struct ArgSpec {
    std::string_view key;
    ArgType type;
};

struct CommandSpec {
    std::string_view name;
    std::span<const ArgSpec> args;  // in reading order
    std::string_view result;        // what the reply carries, for the docs
    Mode mode;
};

struct EventSpec {
    std::string_view name;
    std::span<const std::string_view> payload;  // members in order
};

std::span<const CommandSpec> all_commands();
std::span<const EventSpec> all_events();

// Exact, case-sensitive lookups; nullptr when not in the table.
const CommandSpec* find_command(std::string_view name);
const EventSpec* find_event(std::string_view name);

std::string_view type_name(ArgType type);
std::string_view mode_name(Mode mode);

}  // namespace vantrel::commands
