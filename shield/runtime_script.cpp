/*
 * Builds a page script that installs the shield's in-page protections once per window and applies
 * the tab's mode on every run. runtime_script() wraps kBody in a function whose `mode` variable is
 * the mode text as a JSON string. The body stores the mode on window and patches the Worker
 * constructor, some navigator getters and WebGL getParameter only on the first run. Whenever the
 * mode is not "off", it strips listed tracking parameters from the page address.
 */
#include "shield/runtime_script.h"

#include <nlohmann/json.hpp>

namespace vantrel::shield {

namespace {

// Every patched getter reads window.__corvellaShieldMode when it is called, so a later
// mode change takes effect without installing again.
constexpr std::string_view kBody = R"JS(
  window.__corvellaShieldMode = mode;
  var current = function () { return window.__corvellaShieldMode; };
  if (!window.__corvellaShieldRuntimeInstalled) {
    window.__corvellaShieldRuntimeInstalled = true;
    try {
      var NativeWorker = window.Worker;
      if (typeof NativeWorker === "function") {
        var miner = /coinhive|coin-hive|crypto-loot|webminepool|cryptonight|miner/;
        var ShieldWorker = function Worker(scriptURL, options) {
          var text = String(arguments.length === 0 || scriptURL === undefined ? "" : scriptURL).toLowerCase();
          if (current() !== "off" && miner.test(text)) {
            throw new DOMException("Cryptomining worker blocked by Corvella Shield.", "SecurityError");
          }
          return new NativeWorker(scriptURL, options);
        };
        ShieldWorker.prototype = NativeWorker.prototype;
        window.Worker = ShieldWorker;
      }
    } catch (e) {}
    var define = function (name, getter) {
      try {
        Object.defineProperty(navigator, name, { configurable: true, get: getter });
      } catch (e) {}
    };
    var cores = navigator.hardwareConcurrency;
    define("hardwareConcurrency", function () { return current() === "strict" ? 4 : cores; });
    var memory = navigator.deviceMemory;
    define("deviceMemory", function () { return current() === "strict" ? 8 : memory; });
    define("doNotTrack", function () { return current() === "off" ? "0" : "1"; });
    ["WebGLRenderingContext", "WebGL2RenderingContext"].forEach(function (name) {
      try {
        var context = window[name];
        if (!context || !context.prototype || typeof context.prototype.getParameter !== "function") return;
        var getParameter = context.prototype.getParameter;
        context.prototype.getParameter = function (parameter) {
          if (current() === "strict") {
            if (parameter === 37445) return "Corvella";
            if (parameter === 37446) return "Protected GPU";
          }
          return getParameter.apply(this, arguments);
        };
      } catch (e) {}
    });
  }
  if (mode !== "off") {
    try {
      var address = new URL(location.href);
      var removed = false;
      ["utm_source", "utm_medium", "utm_campaign", "utm_term", "utm_content",
       "gclid", "fbclid", "mc_cid", "mc_eid", "msclkid"].forEach(function (name) {
        if (address.searchParams.has(name)) {
          address.searchParams.delete(name);
          removed = true;
        }
      });
      if (removed) history.replaceState(history.state, "", address.toString());
    } catch (e) {}
  }
)JS";

}  // namespace

// The mode is not normalised here; any text other than "strict" or "off" behaves as standard in
// every check of the body.
std::string runtime_script(std::string_view mode) {
    std::string script = "(function () {\n  var mode = ";
    // JSON encoding escapes quotes, backslashes and control characters, so a mode such as a"b
    // becomes the literal "a\"b" and cannot end the string early.
    script += nlohmann::json(std::string(mode)).dump();
    script += ";";
    script += kBody;
    // The immediately invoked function keeps the body's var declarations out of the page's global
    // scope; only what it assigns to window and navigator is visible to the page.
    script += "})();";
    return script;
}

}  // namespace vantrel::shield
