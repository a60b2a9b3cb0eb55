#pragma once
// The page tools on the real program: the inspector bridge in every loaded tab document,
// the picker, official extensions, site permissions (in-page guard and the engine's own
// feature requests) and saved logins in the Secret Service.
namespace vantrel::app {

struct ShellServices;

// Needs the browser installed first (it uses the tab host and the tab page hooks).
void install_page_tools(ShellServices& services);

}  // namespace vantrel::app
