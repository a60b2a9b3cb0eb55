#pragma once
// The activity view on the real window: a child webview of the main window on the shared
// profile (no bridge in it), placed and fed by the activity commands.
#include <string>

#include "activity/view.h"

class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace vantrel::app {

class WebviewRegistry;

class ActivityView final : public activity::ViewHost {
public:
    // Everything given must outlive the view host.
    ActivityView(WebviewRegistry& registry, QWidget& window, QWebEngineProfile& profile)
        : registry_(registry), window_(window), profile_(profile) {}

    bool has_view() const override;
    bool has_main_window() const override;
    Status create_view(const Bounds& bounds) override;
    Status set_view_bounds(const Bounds& bounds) override;
    Status set_view_visible(bool visible) override;
    Status evaluate(const std::string& script) override;

private:
    QWebEngineView* view() const;
    WebviewRegistry& registry_;
    QWidget& window_;
    QWebEngineProfile& profile_;
};

}  // namespace vantrel::app
