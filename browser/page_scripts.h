#pragma once
// The scripts the browser evaluates inside tab pages: the inspector bridge, the element
// picker, the official extensions, the site-permission guard and the login filler. Pure
// text builders; every value that comes from outside goes in through js_string_literal.
#include <optional>
#include <string>
#include <string_view>

#include "shell/args.h"

namespace vantrel::browser {

// A double-quoted string literal that is valid both as JSON and as JavaScript and that
// evaluates to `text`. Besides quotes, backslashes and control characters it escapes
// "<", ">", "&", "'", U+2028 and U+2029, so the literal cannot end a surrounding script
// element or string of another kind. Ill-formed UTF-8 becomes U+FFFD.
std::string js_string_literal(std::string_view text);

// The bridge and the picker run in a script world of their own and report an element's
// selector path as one console line: this prefix, the page's report key, a space, the
// path. The key is random per page and never enters the page's own world, so the page
// cannot report anything itself; both also ignore events the page made up.
inline constexpr std::string_view kInspectReportPrefix = "vantrel-inspect:";

// Installs the F12 report of the focused element's selector once per document, and the
// report function of the picker (again after every load, with the same key).
std::string inspector_bridge_script(std::string_view key);

// The selector path of a report line carrying `key`; nothing for any other line or an
// empty key.
std::optional<std::string> inspect_report_selector(std::string_view line, std::string_view key);

// Starts the element picker, or ends the running one. Reports through the bridge.
const std::string& picker_script();

// "clean", "contrast" or "reader" (exact); nullopt for anything else.
std::optional<std::string> official_extension_script(std::string_view extension_id);

// Replaces the page's camera, microphone, location, notification and clipboard entry
// points by versions that refuse what `switches` turn off; the page's own functions are
// kept once per document and put back when a switch turns on again.
std::string permission_guard_script(const SitePermissions& switches);

// Fills the first login form of the page with a saved login, unless the document's host
// is no longer `host` (a navigation between reading the login and filling it). Never
// submits anything.
std::string autofill_script(std::string_view host, std::string_view username, std::string_view password);

}  // namespace vantrel::browser
