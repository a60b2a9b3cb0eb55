/*
 * Computes the native side's file locations from an injected environment lookup; only process_env
 * and process_temp_dir touch the real process. data_folder picks a base folder and three helpers
 * each append one name to it, while shell_folder applies the XDG rule on its own and
 * shield_list_file builds on it.
 */
#include "shell/data_folders.h"

#include "platform/process/process.h"
#include "shell/config.h"

namespace vantrel::folders {
namespace fs = std::filesystem;

fs::path data_folder(const EnvLookup& env, const fs::path& temp_dir) {
    // The first variable present wins even when empty: an empty LOCALAPPDATA gives the relative
    // path "CorvellaBrowser".
    if (auto v = env("LOCALAPPDATA")) return fs::path(*v) / "CorvellaBrowser";
    if (auto v = env("APPDATA")) return fs::path(*v) / ".corvella-browser";
    if (auto v = env("HOME")) return fs::path(*v) / ".corvella-browser";
    return temp_dir / "CorvellaBrowser";
}

fs::path activity_folder(const EnvLookup& env, const fs::path& temp_dir) {
    return data_folder(env, temp_dir) / "activity";
}
fs::path quarantine_folder(const EnvLookup& env, const fs::path& temp_dir) {
    return data_folder(env, temp_dir) / "quarantine";
}
fs::path updates_folder(const EnvLookup& env, const fs::path& temp_dir) {
    return data_folder(env, temp_dir) / "updates";
}

Result<fs::path> shell_folder(const EnvLookup& env) {
    // XDG base directories: a relative XDG_DATA_HOME is invalid and ignored.
    fs::path base;
    // An empty XDG_DATA_HOME is not absolute, so it falls through to HOME, which must be
    // non-empty.
    if (auto xdg = env("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        base = *xdg;
    } else if (auto home = env("HOME"); home && !home->empty()) {
        base = fs::path(*home) / ".local" / "share";
    } else {
        return error("The application data folder could not be determined: HOME is not set.");
    }
    return base / std::string(config::kAppIdentifier);
}

Result<fs::path> shield_list_file(const EnvLookup& env) {
    auto folder = shell_folder(env);
    TRY(folder);
    return *folder / "browser-shield-hosts.txt";
}

std::optional<std::string> process_env(std::string_view name) {
    auto v = process::posix_processes().environment(name);
    if (!v.present()) return std::nullopt;
    return std::move(v.value);
}

fs::path process_temp_dir() { return process::posix_processes().temp_dir(); }

}  // namespace vantrel::folders
