/*
 * Builds the JavaScript strings run in pages: the inspector bridge and element picker that report
 * a selector path on the console, the style and cleanup extensions, the permission guard and the
 * password filler. Values from the native side enter a script only through js_string_literal.
 * Console reports come back through inspect_report_selector, which accepts a line only when it
 * carries the bridge's key. The picker relies on the bridge having defined window.__vantrelReport
 * first; without it, a pick ends with no report.
 */
#include "browser/page_scripts.h"

#include <cstdio>

#include "platform/text/text.h"

namespace vantrel::browser {
namespace {

// The selector path of an element, shared by the bridge and the picker: "#id", or one
// part per element below the document element (local name, up to two classes and its
// position among same-named siblings) joined by ">"; "html" when nothing remains.
constexpr std::string_view kSelectorPath = R"JS(
  const selectorPath = (node) => {
    if (!node || node.nodeType !== 1) return "";
    if (node.id) return "#" + CSS.escape(node.id);
    const parts = [];
    for (let el = node; el && el.nodeType === 1 && el !== document.documentElement; el = el.parentElement) {
      let part = el.localName || "*";
      if (el.classList && el.classList.length)
        part += "." + Array.from(el.classList).slice(0, 2).map((name) => CSS.escape(name)).join(".");
      const parent = el.parentElement;
      if (parent) {
        const same = Array.from(parent.children).filter((sibling) => sibling.localName === el.localName);
        if (same.length > 1) part += ":nth-of-type(" + (same.indexOf(el) + 1) + ")";
      }
      parts.unshift(part);
    }
    return parts.join(">") || "html";
  };
)JS";

// The key is fixed into the script as a literal. The report function is redefined on every run,
// while the keydown listener is added only once, guarded by a window flag.
std::string build_bridge(std::string_view key) {
    std::string s = R"JS((() => {
  const key = )JS";
    s += js_string_literal(key);
    s += R"JS(;
  // The report goes out on this world's own console, which the page's scripts can neither
  // read nor replace; the native side knows the key and ignores lines without it.
  window.__vantrelReport = (path) => console.debug(")JS";
    // The prefix is inserted raw inside a double-quoted JS string. A report line then reads
    // prefix, key, a space and the path.
    s += kInspectReportPrefix;
    s += R"JS(" + key + " " + path);
  if (window.__corvellaInspectorBridge) return;
  window.__corvellaInspectorBridge = true;)JS";
    s += kSelectorPath;
    // The listener is registered for the capture phase on document, so it runs before handlers on
    // the focused element. Events synthesised by page scripts are ignored through isTrusted, and
    // F12 reports the focused element, or the document element when nothing is focused.
    s += R"JS(  document.addEventListener("keydown", (event) => {
    if (event.key !== "F12" || !event.isTrusted) return;
    event.preventDefault();
    window.__vantrelReport(selectorPath(document.activeElement || document.documentElement));
  }, true);
})();
)JS";
    return s;
}

// Works as a toggle: when a picker is active, running the script again calls its cleanup and
// returns, so a second run ends picking instead of stacking listeners.
std::string build_picker() {
    std::string s = R"JS((() => {
  if (window.__vantrelPickerCleanup) {
    window.__vantrelPickerCleanup();
    return;
  })JS";
    s += kSelectorPath;
    // Each outlined element is kept with its earlier inline outline so that restore can put it
    // back. Only one element is outlined at a time, because mark restores first.
    s += R"JS(  const outlined = new Map();
  const restore = () => {
    for (const [el, outline] of outlined) el.style.outline = outline;
    outlined.clear();
  };
  const mark = (el) => {
    restore();
    if (!el || el === document.documentElement || !el.style) return;
    outlined.set(el, el.style.outline);
    el.style.outline = "2px solid #7c5cff";
  };
  const onMove = (event) => mark(event.target);
  const onClick = (event) => {
    if (!event.isTrusted) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const path = selectorPath(event.target);
    end();
    if (window.__vantrelReport) window.__vantrelReport(path);
  };
  const onKey = (event) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    end();
  };
  const end = () => {
    window.removeEventListener("pointermove", onMove, true);
    window.removeEventListener("click", onClick, true);
    window.removeEventListener("keydown", onKey, true);
    restore();
    delete window.__vantrelPickerCleanup;
  };
  window.addEventListener("pointermove", onMove, true);
  window.addEventListener("click", onClick, true);
  window.addEventListener("keydown", onKey, true);
  window.__vantrelPickerCleanup = end;
})();
)JS";
    return s;
}

// Removes each element whose class or id contains advert, popup, cookie or overlay, or whose
// inline style mentions fixed, when its box is wider than 180 and taller than 80 pixels. It then
// sets overflow back to auto on the root and the body.
constexpr std::string_view kCleanScript = R"JS((() => {
  const selector = "[class*=advert],[id*=advert],[class*=popup],[id*=popup],[class*=cookie],[id*=cookie],[class*=overlay],[style*=fixed]";
  for (const el of document.querySelectorAll(selector)) {
    const box = el.getBoundingClientRect();
    if (box.width > 180 && box.height > 80) el.remove();
  }
  document.documentElement.style.overflow = "auto";
  if (document.body) document.body.style.overflow = "auto";
})();
)JS";

constexpr std::string_view kContrastCss =
    "html{filter:contrast(1.16) saturate(.92)!important}body{font-size:max(16px,1em)!important}"
    "a{text-decoration-thickness:2px!important;text-underline-offset:2px!important}";

constexpr std::string_view kReaderCss =
    "body{max-width:820px!important;margin:0 auto!important;padding:48px 28px!important;background:#f4f1ea!important;"
    "color:#242321!important;font:18px/1.75 Georgia,serif!important}nav,aside,header,footer,[role=banner],"
    "[role=navigation],[class*=advert],[class*=cookie],[class*=popup]{display:none!important}main,article,"
    "[role=main]{display:block!important;max-width:760px!important;margin:auto!important}img,video{max-width:100%!"
    "important;height:auto!important}";

// Replaces any earlier style element of that id by one with the given text.
std::string style_script(std::string_view id, std::string_view css) {
    // Earlier style elements are found with an attribute selector built from the id, so running
    // the same extension twice leaves one style element.
    std::string s = "(() => {\n  const id = " + js_string_literal(id) + ";\n";
    s += R"JS(  for (const old of document.querySelectorAll("[id=\"" + id + "\"]")) old.remove();
  const style = document.createElement("style");
  style.id = id;
  style.textContent = )JS";
    s += js_string_literal(css);
    s += R"JS(;
  document.documentElement.appendChild(style);
})();
)JS";
    return s;
}

// The original functions are saved once on window, so a later injection with different switches
// wraps the originals, not the previous wrappers. With a switch off, the matching call rejects,
// reports failure code 1, or resolves "denied".
constexpr std::string_view kGuardBody = R"JS(
  const denied = (name) => Promise.reject(new DOMException(name + " blocked by Corvella site settings.", "NotAllowedError"));
  const media = navigator.mediaDevices;
  const geolocation = navigator.geolocation;
  const clipboard = navigator.clipboard;
  const Notice = window.Notification;
  let original = window.__corvellaPermissionsOriginal;
  if (!original) {
    original = {};
    if (media && typeof media.getUserMedia === "function") original.getUserMedia = media.getUserMedia.bind(media);
    if (geolocation && typeof geolocation.getCurrentPosition === "function")
      original.geolocation = geolocation.getCurrentPosition.bind(geolocation);
    if (Notice && typeof Notice.requestPermission === "function")
      original.notification = Notice.requestPermission.bind(Notice);
    if (clipboard && typeof clipboard.readText === "function") original.clipboardRead = clipboard.readText.bind(clipboard);
    if (clipboard && typeof clipboard.writeText === "function") original.clipboardWrite = clipboard.writeText.bind(clipboard);
    window.__corvellaPermissionsOriginal = original;
  }
  if (media && original.getUserMedia) {
    media.getUserMedia = function (constraints) {
      const wanted = constraints || {};
      if ((wanted.video && !allow.camera) || (wanted.audio && !allow.microphone)) return denied("Camera or microphone");
      return original.getUserMedia(constraints);
    };
  }
  if (geolocation && original.geolocation) {
    geolocation.getCurrentPosition = allow.location ? original.geolocation : function (success, failure) {
      if (typeof failure === "function") failure({ code: 1, message: "Location blocked by Corvella site settings." });
    };
  }
  if (Notice && original.notification) {
    Notice.requestPermission = allow.notifications ? original.notification : function () {
      return Promise.resolve("denied");
    };
  }
  if (clipboard && original.clipboardRead)
    clipboard.readText = allow.clipboard ? original.clipboardRead : function () { return denied("Clipboard"); };
  if (clipboard && original.clipboardWrite)
    clipboard.writeText = allow.clipboard ? original.clipboardWrite : function () { return denied("Clipboard"); };
})();
)JS";

// The filler after its three constants. The host is compared with location.hostname as
// it is (already lower-case for web pages), so a page cannot answer the check through a
// replaced string method. The user name never goes into a field that cannot hold one.
constexpr std::string_view kAutofillBody = R"JS(
  if (location.hostname !== host) return;
  const descriptor = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value");
  const setter = descriptor && descriptor.set;
  const setValue = (el, value) => {
    if (!el) return false;
    if (setter) setter.call(el, value);
    else el.value = value;
    el.dispatchEvent(new Event("input", { bubbles: true }));
    el.dispatchEvent(new Event("change", { bubbles: true }));
    return true;
  };
  const hints = (el) => String(el.getAttribute("autocomplete") || "").toLowerCase().split(/\s+/);
  const usable = Array.from(document.querySelectorAll("input"))
    .filter((el) => el.getClientRects().length > 0 && !el.disabled && !el.readOnly);
  const passwordField = usable.find((el) => el.type === "password" && !hints(el).includes("new-password"));
  const notText = ["password", "hidden", "checkbox", "radio", "submit", "button", "reset", "image", "file", "range", "color"];
  const textual = usable.filter((el) => !notText.includes(el.type));
  const userField = textual.find((el) => hints(el).includes("username")) ||
    textual.find((el) => el.type === "email") ||
    textual.find((el) => /user|login|email|identifiant/i.test([el.name, el.id, el.placeholder].join(" ")));
  setValue(userField, username);
  setValue(passwordField, password);
  if (userField) userField.focus();
})();
)JS";

}  // namespace

std::string js_string_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    auto unicode_escape = [&out](unsigned code) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", code);
        out += buf;
    };
    for (size_t pos = 0; pos < text.size();) {
        const text::Decoded d = text::decode_utf8(text, pos);
        // A zero decoded length still advances one byte, so the loop always ends on malformed
        // input.
        const size_t length = d.length ? d.length : 1;
        // Invalid sequences are written as U+FFFD, so the result is valid UTF-8 whatever the
        // input.
        const char32_t c = d.valid ? d.scalar : U'\uFFFD';
        switch (c) {
            case U'"': out += "\\\""; break;
            case U'\\': out += "\\\\"; break;
            case U'\b': out += "\\b"; break;
            case U'\f': out += "\\f"; break;
            case U'\n': out += "\\n"; break;
            case U'\r': out += "\\r"; break;
            case U'\t': out += "\\t"; break;
            case U'<':
            case U'>':
            case U'&':
            case U'\'':
            case U'\u2028':
            case U'\u2029':
            case U'\x7f': unicode_escape(unsigned(c)); break;
            default:
                if (c < 0x20) unicode_escape(unsigned(c));
                else if (d.valid) out.append(text.substr(pos, length));
                else text::append_utf8(out, c);
        }
        pos += length;
    }
    out += '"';
    return out;
}

std::string inspector_bridge_script(std::string_view key) { return build_bridge(key); }

std::optional<std::string> inspect_report_selector(std::string_view line, std::string_view key) {
    // An empty key accepts nothing, so no report is taken before a key is set.
    if (key.empty() || !line.starts_with(kInspectReportPrefix)) return std::nullopt;
    line.remove_prefix(kInspectReportPrefix.size());
    // The line must hold the key and a space after it. The prefix plus the key plus a space yields
    // an empty selector, while the prefix plus the key alone is refused.
    if (line.size() <= key.size() || line[key.size()] != ' ') return std::nullopt;
    // Compared in full whatever the first difference, so timing says nothing about the key.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < key.size(); ++i)
        diff |= static_cast<unsigned char>(line[i]) ^ static_cast<unsigned char>(key[i]);
    if (diff != 0) return std::nullopt;
    // Everything after the space is the selector: with key k1, the rest "k1 div>p" gives "div>p".
    return std::string(line.substr(key.size() + 1));
}

const std::string& picker_script() {
    // Built once, on the first call; C++ runs a static's initialisation only once, even with
    // concurrent callers.
    static const std::string script = build_picker();
    return script;
}

// Three ids are known; any other id, including one that differs only in case, gives nullopt.
std::optional<std::string> official_extension_script(std::string_view extension_id) {
    if (extension_id == "clean") return std::string(kCleanScript);
    if (extension_id == "contrast") return style_script("corvella-contrast-style", kContrastCss);
    if (extension_id == "reader") return style_script("corvella-reader-style", kReaderCss);
    return std::nullopt;
}

std::string permission_guard_script(const SitePermissions& switches) {
    // The switches enter only as the literals true or false, so the allow object is fixed when the
    // script is built.
    auto flag = [](bool on) { return on ? "true" : "false"; };
    std::string s = "(() => {\n  const allow = { camera: ";
    s += flag(switches.camera);
    s += ", microphone: ";
    s += flag(switches.microphone);
    s += ", location: ";
    s += flag(switches.location);
    s += ", notifications: ";
    s += flag(switches.notifications);
    s += ", clipboard: ";
    s += flag(switches.clipboard);
    s += " };";
    s += kGuardBody;
    return s;
}

std::string autofill_script(std::string_view host, std::string_view username, std::string_view password) {
    // Host, user name and password all go through js_string_literal, so their text cannot end the
    // string or the script.
    std::string s = "(() => {\n  const host = " + js_string_literal(host) +
                    ";\n  const username = " + js_string_literal(username) +
                    ";\n  const password = " + js_string_literal(password) + ";";
    s += kAutofillBody;
    return s;
}

}  // namespace vantrel::browser
