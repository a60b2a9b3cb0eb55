#pragma once
// The updates room on the real program: the official update download and the hand-over to
// the update helper.
namespace vantrel::app {

struct ShellServices;

void install_update_restart(ShellServices& services);

}  // namespace vantrel::app
