#pragma once
// Where the native side keeps its files. Every rule is a pure function of an
// environment lookup so it can be checked with any set of variables.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vantrel::folders {

// Yields a variable's value only when it is present and valid UTF-8.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// LOCALAPPDATA + "CorvellaBrowser", else APPDATA + ".corvella-browser", else
// HOME + ".corvella-browser", else <temp> + "CorvellaBrowser". Values are used as they
// are, even empty. Computes a path only: nothing is checked or created.
std::filesystem::path data_folder(const EnvLookup& env, const std::filesystem::path& temp_dir);

std::filesystem::path activity_folder(const EnvLookup& env, const std::filesystem::path& temp_dir);
std::filesystem::path quarantine_folder(const EnvLookup& env, const std::filesystem::path& temp_dir);
std::filesystem::path updates_folder(const EnvLookup& env, const std::filesystem::path& temp_dir);

// The shell's per-application folder: $XDG_DATA_HOME (absolute) or $HOME/.local/share,
// joined with the application identifier.
Result<std::filesystem::path> shell_folder(const EnvLookup& env);
Result<std::filesystem::path> shield_list_file(const EnvLookup& env);

// The process's own environment: getenv with a UTF-8 check.
std::optional<std::string> process_env(std::string_view name);
std::filesystem::path process_temp_dir();

}  // namespace vantrel::folders
