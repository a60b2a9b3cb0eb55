#include "shell/data_folders.h"

#include <cstdlib>
#include <system_error>

#include "shell/config.h"

namespace vantrel::folders {
namespace fs = std::filesystem;
namespace {

bool valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) { ++i; continue; }
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

}  // namespace

fs::path data_folder(const EnvLookup& env, const fs::path& temp_dir) {
    if (auto v = env("LOCALAPPDATA")) return fs::path(*v) / "CorvellaBrowser";
    if (auto v = env("APPDATA")) return fs::path(*v) / ".corvella-browser";
    if (auto v = env("HOME")) return fs::path(*v) / ".corvella-browser";
    return temp_dir / "CorvellaBrowser";
}

fs::path activity_folder(const EnvLookup& env, const fs::path& temp_dir) { return data_folder(env, temp_dir) / "activity"; }
fs::path quarantine_folder(const EnvLookup& env, const fs::path& temp_dir) { return data_folder(env, temp_dir) / "quarantine"; }
fs::path updates_folder(const EnvLookup& env, const fs::path& temp_dir) { return data_folder(env, temp_dir) / "updates"; }

Result<fs::path> shell_folder(const EnvLookup& env) {
    // XDG base directories: a relative XDG_DATA_HOME is invalid and ignored.
    fs::path base;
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
    if (!folder) return Error{folder.error()};
    return *folder / "browser-shield-hosts.txt";
}

std::optional<std::string> process_env(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    if (!v || !valid_utf8(v)) return std::nullopt;
    return std::string(v);
}

fs::path process_temp_dir() {
    std::error_code ec;
    fs::path p = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : p;
}

}  // namespace vantrel::folders
