#pragma once
// The shield on the real program: its commands, and a request interceptor on every tab page
// that refuses what the tab's shield blocks.
namespace vantrel::qt {

struct ShellServices;

void install_shield_room(ShellServices& services);

}  // namespace vantrel::qt
