// Process entry: the argument vector alone decides between the update helper and the
// interactive mode. The interactive mode reads no arguments of its own.
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "app/application.h"
#include "shell/startup.h"
#include "updates/system.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    const auto mode = vantrel::startup::select_mode(args);
    if (std::holds_alternative<vantrel::startup::HelperRefused>(mode)) return 0;  // nothing shown, nothing logged
    if (const auto* helper = std::get_if<vantrel::startup::UpdateHelper>(&mode)) {
        // No window: the helper installs the update and relaunches; its outcome is only
        // in its log, and the exit status is 0 whatever happened.
        vantrel::updates::run_helper_mode(helper->installer_path, helper->pid, helper->app_path);
        return 0;
    }
    return vantrel::app::run_interactive(argc, argv);
}
