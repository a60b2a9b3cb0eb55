#pragma once
// The interactive mode: builds the window, the web profile, the asset scheme, the
// bridge and the dispatcher, runs the event loop and relaunches itself when asked.
namespace vantrel::app {

// Returns the process exit status.
int run_interactive(int argc, char** argv);

}  // namespace vantrel::app
