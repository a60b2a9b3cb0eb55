#pragma once
// The shield on the real program: its commands, and a request interceptor on every tab page
// that refuses what the tab's shield blocks.
namespace vantrel::app {

struct ShellServices;

void install_shield_requests(ShellServices& services);

}  // namespace vantrel::app
