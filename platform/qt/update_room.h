#pragma once
// The updates room on the real program: the official update download and the hand-over to
// the update helper.
namespace vantrel::qt {

struct ShellServices;

void install_update_room(ShellServices& services);

}  // namespace vantrel::qt
