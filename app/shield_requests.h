#pragma once
// The shield on the real program: a request interceptor on every tab page that refuses
// what the tab's shield blocks, and the mode command's script run in a tab webview.
#include <QString>

#include <string_view>

#include "shield/commands.h"

class QWebEnginePage;

namespace vantrel::shield {
struct ShieldState;
}

namespace vantrel::app {

class WebviewRegistry;

// Gives a new tab page its request filter: the tab's identifier as the workspace sent it
// and the first-party host taken from its first address by the filter's own host rule.
// `state` must outlive the page.
void filter_tab_requests(QWebEnginePage& page, shield::ShieldState& state, const QString& tab_id,
                         const QString& page_host);

// Evaluates the page runtime in a tab webview found by label.
class ShieldTabScripts final : public shield::TabScripts {
public:
    explicit ShieldTabScripts(WebviewRegistry& registry) : registry_(registry) {}
    void run_if_exists(std::string_view label, std::string_view script) override;

private:
    WebviewRegistry& registry_;
};

}  // namespace vantrel::app
