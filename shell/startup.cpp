/*
 * Holds the start-up decisions that need no window: reading the helper arguments, building the
 * hand-off script, recording the one-time reset in a file, choosing the first address and adding a
 * feature to the engine's flags. Once record_shell_reset has written a version,
 * shell_reset_recorded reports it and first_address skips the loader page for that version.
 */
#include "shell/startup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

namespace vantrel::startup {

bool parse_pid(std::string_view text, uint32_t& out) {
    // Ten digits is the most a 32-bit value needs and fits in uint64_t; "4294967296" passes here
    // but fails the range check.
    if (text.empty() || text.size() > 10) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

Mode select_mode(const std::vector<std::string>& argv) {
    // Without the flag in argv[1] the mode is interactive; with it, indices 2 to 4 give installer
    // path, pid and app path, and extra arguments are ignored.
    if (argv.size() < 2 || argv[1] != kUpdateHelperFlag) return Interactive{};
    if (argv.size() < 5) return HelperRefused{std::string(kInvalidHelperArguments)};
    uint32_t pid = 0;
    // This one reason covers an empty, over-long, non-digit or out-of-range pid.
    if (!parse_pid(argv[3], pid)) return HelperRefused{"invalid digit found in string"};
    return UpdateHelper{argv[2], pid, argv[4]};
}

std::string handoff_script(std::string_view version) {
    // A JSON string with non-ASCII escaped is also a valid JavaScript string literal.
    const std::string literal = nlohmann::json(std::string(version)).dump(-1, ' ', /*ensure_ascii=*/true);
    const std::string marker = nlohmann::json(std::string(kRestartMarker)).dump();
    // The page opens the workspace at once when local storage already holds this version;
    // otherwise, after 500 ms, it unregisters the service workers, stores the version and asks the
    // native side to restart. Any failure, including no invoke function, opens the workspace
    // directly.
    return R"JS((function () {
  const version = )JS" +
           literal + R"JS(;
  const marker = )JS" +
           marker + R"JS(;
  const openApp = function () {
    const target = new URL("app.html", window.location.href);
    target.searchParams.set("v", version);
    target.searchParams.set("native", "1");
    window.location.replace(target.toString());
  };
  let stored = null;
  try { stored = window.localStorage.getItem(marker); } catch (e) { stored = null; }
  if (stored === version) { openApp(); return; }
  setTimeout(async function () {
    try {
      // An origin where service workers cannot exist refuses the lookup itself: that
      // means there is nothing to unregister, not a failed reset.
      let registrations = [];
      if (navigator.serviceWorker && navigator.serviceWorker.getRegistrations) {
        registrations = await navigator.serviceWorker.getRegistrations().catch(function () { return []; });
      }
      await Promise.all(registrations.map(function (r) { return r.unregister(); }));
      window.localStorage.setItem(marker, version);
      const shell = window.__vantrelShell;
      const internal = window.__vantrelShellIpc;
      const invoke = (shell && typeof shell.invoke === "function") ? shell.invoke
        : (internal && typeof internal.invoke === "function") ? internal.invoke : null;
      if (!invoke) throw new Error("Native invoke unavailable");
      await invoke("restart_after_shell_reset", {});
    } catch (e) {
      openApp();
    }
  }, 500);
})();)JS";
}

bool shell_reset_recorded(const std::filesystem::path& file, std::string_view version) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    // A version is short; anything longer is not a record of ours.
    std::string text(64, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    // gcount trims the buffer to the bytes actually read, so a file holding "1.2" compares as
    // exactly "1.2".
    text.resize(std::size_t(in.gcount()));
    return !version.empty() && text == version;
}

Status record_shell_reset(const std::filesystem::path& file, std::string_view version) {
    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) return error(ec.message());
    }
    std::filesystem::path temp = file;
    // The process id in the temporary name keeps two processes from writing the same file; fsync
    // before the rename makes the renamed file hold the whole version.
    temp += "." + std::to_string(::getpid()) + ".part";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return error(std::strerror(errno));
    int err = 0;
    if (::write(fd, version.data(), version.size()) != static_cast<ssize_t>(version.size())) err = errno ? errno : EIO;
    else if (::fsync(fd) != 0) err = errno;
    ::close(fd);
    if (err) {
        std::filesystem::remove(temp, ec);
        return error(std::strerror(err));
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        return error(ec.message());
    }
    return {};
}

std::string first_address(bool reset_recorded, std::string_view version) {
    if (reset_recorded) return "app.html?v=" + std::string(version) + "&native=1";
    return "native-loader.html?v=" + std::string(version);
}

std::string with_blink_feature(std::string_view flags, std::string_view feature) {
    static constexpr std::string_view kSwitch = "--enable-blink-features=";
    const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    // The last switch is the one the engine reads.
    size_t at = std::string_view::npos;
    // Only a match at the start or after a blank counts, and the loop keeps the last one.
    for (size_t pos = flags.find(kSwitch); pos != std::string_view::npos; pos = flags.find(kSwitch, pos + 1))
        if (pos == 0 || is_space(flags[pos - 1])) at = pos;
    if (at == std::string_view::npos) {
        std::string out(flags);
        if (!out.empty() && !is_space(out.back())) out += ' ';
        return out + std::string(kSwitch) + std::string(feature);
    }
    const size_t start = at + kSwitch.size();
    size_t end = start;
    while (end < flags.size() && !is_space(flags[end])) ++end;
    const std::string_view list = flags.substr(start, end - start);
    // Example: with "--enable-blink-features=A,B" and feature "B", the item at from=2 matches and
    // the flags come back unchanged.
    for (size_t from = 0; from <= list.size();) {
        const size_t comma = std::min(list.find(',', from), list.size());
        if (list.substr(from, comma - from) == feature) return std::string(flags);
        from = comma + 1;
    }
    // "--enable-blink-features=A --x" gives "--enable-blink-features=A,BlockingAttribute --x": the
    // text after the switch is kept.
    std::string out(flags.substr(0, end));
    if (!list.empty()) out += ',';
    return out + std::string(feature) + std::string(flags.substr(end));
}

bool should_run_handoff(std::string_view webview_label, bool load_finished, std::string_view url_path) {
    return webview_label == "main" && load_finished && url_path == "/native-loader.html";
}

}  // namespace vantrel::startup
