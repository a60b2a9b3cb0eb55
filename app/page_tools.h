#pragma once
// The page tools on the real program: the tabs' site-permission switches, enforced by the
// engine's own feature requests and the page's clipboard settings, with the user asked
// when a switch is on. The inspector bridge, the picker, official extensions and saved
// logins act through the tab host.
#include <memory>
#include <string>
#include <string_view>

#include "browser/page_tools.h"

class QWebEnginePage;

namespace vantrel::app {

class WebviewRegistry;

class PageTools final : public browser::PageToolHost {
public:
    explicit PageTools(WebviewRegistry& registry);
    ~PageTools() override;

    Result<std::string> current_address(std::string_view label) override;
    void enforce_switches(std::string_view label, const SitePermissions& switches) override;

    // Answers the engine's feature requests of a new tab page.
    void watch(QWebEnginePage& tab);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel::app
