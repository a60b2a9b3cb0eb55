/*
 * Implements the activity view host with one child webview of the main window. The methods never
 * keep a pointer to that webview: each call looks it up by label in the shared registry.
 * create_view builds the webview on the shared profile, registers it and loads the tracker page.
 * The other methods act on whatever the registry returns for that label.
 */
#include "app/activity_view.h"

#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "app/qt_convert.h"
#include "app/webview_registry.h"
#include "shell/config.h"

namespace vantrel::app {

QWebEngineView* ActivityView::view() const { return registry_.find(qstr(activity::kViewLabel)); }

bool ActivityView::has_view() const { return view() != nullptr; }

bool ActivityView::has_main_window() const { return registry_.find(qstr(config::kMainWindow.label)) != nullptr; }

Status ActivityView::create_view(const Bounds& bounds) {
    auto* view = new QWebEngineView(&window_);
    // The page is parented to the view, so it is destroyed with the view.
    view->setPage(new QWebEnginePage(&profile_, view));
    view->setGeometry(to_rect(bounds));
    registry_.add(qstr(activity::kViewLabel), view);
    view->setUrl(QUrl(qstr(config::app_origin() + "/" + std::string(activity::kTrackerPage))));
    view->show();
    // Raising puts the view above its sibling webviews in the window.
    view->raise();
    return {};
}

Status ActivityView::set_view_bounds(const Bounds& bounds) {
    // Expects create_view to have run already, because the result of view() is used without a
    // check.
    view()->setGeometry(to_rect(bounds));
    return {};
}

Status ActivityView::set_view_visible(bool visible) {
    QWebEngineView* v = view();
    v->setVisible(visible);
    // Raising it again when it is shown keeps it above any sibling views added while it was
    // hidden.
    if (visible) v->raise();
    return {};
}

// The page runs the message when its turn comes; the engine reports no script errors
// back, so a queued evaluation counts as done.
Status ActivityView::evaluate(const std::string& script) {
    view()->page()->runJavaScript(QString::fromStdString(script));
    return {};
}

}  // namespace vantrel::app
