// Prints the command and event table as Markdown; docs/commands.md is its output, and a
// test fails when the two differ.
#include <iostream>
#include <string>

#include "shell/commands.h"

int main() {
    using namespace vantrel::commands;
    std::cout << "# Commands and events\n\n"
              << "Generated from the command table by `tools/command_docs`; do not edit by hand.\n\n"
              << "Arguments are read in the order listed; the first missing or mistyped one rejects the call.\n\n"
              << "| Command | Arguments | Result | Mode |\n|---|---|---|---|\n";
    for (const auto& c : all_commands()) {
        std::string args;
        for (const auto& a : c.args) {
            if (!args.empty()) args += "; ";
            args += "`" + std::string(a.key) + "` (" + std::string(type_name(a.type)) + ")";
        }
        std::cout << "| `" << c.name << "` | " << (args.empty() ? "none" : args) << " | " << c.result << " | "
                  << mode_name(c.mode) << " |\n";
    }
    std::cout << "\n| Event | Payload members in order |\n|---|---|\n";
    for (const auto& e : all_events()) {
        std::string members;
        for (const auto& m : e.payload) {
            if (!members.empty()) members += ", ";
            members += "`" + std::string(m) + "`";
        }
        std::cout << "| \"" << e.name << "\" | " << members << " |\n";
    }
}
