// Process entry: the argument vector alone decides between the update helper and the
// interactive mode. The interactive mode reads no arguments of its own.
#include <string>
#include <variant>
#include <vector>

#include "platform/qt/application.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    const auto mode = vantrel::startup::select_mode(args);
    if (std::holds_alternative<vantrel::startup::HelperRefused>(mode)) return 0;  // nothing shown, nothing logged
    if (std::holds_alternative<vantrel::startup::UpdateHelper>(mode)) {
        // The helper procedure installs the update and relaunches; until it exists the
        // helper only ends, without a window, as it does for any outcome.
        return 0;
    }
    return vantrel::qt::run_interactive(argc, argv);
}
