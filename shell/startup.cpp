#include "shell/startup.h"

#include <nlohmann/json.hpp>

namespace vantrel::startup {

bool parse_pid(std::string_view text, uint32_t& out) {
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
    if (argv.size() < 2 || argv[1] != kUpdateHelperFlag) return Interactive{};
    if (argv.size() < 5) return HelperRefused{std::string(kInvalidHelperArguments)};
    uint32_t pid = 0;
    if (!parse_pid(argv[3], pid)) return HelperRefused{"invalid digit found in string"};
    return UpdateHelper{argv[2], pid, argv[4]};
}

std::string handoff_script(std::string_view version) {
    // A JSON string with non-ASCII escaped is also a valid JavaScript string literal.
    const std::string literal = nlohmann::json(std::string(version)).dump(-1, ' ', /*ensure_ascii=*/true);
    const std::string marker = nlohmann::json(std::string(kRestartMarker)).dump();
    return R"JS((function () {
  const version = )JS" + literal + R"JS(;
  const marker = )JS" + marker + R"JS(;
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

bool should_run_handoff(std::string_view webview_label, bool load_finished, std::string_view url_path) {
    return webview_label == "main" && load_finished && url_path == "/native-loader.html";
}

}  // namespace vantrel::startup
