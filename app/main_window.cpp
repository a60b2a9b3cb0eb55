/*
 * Sizes the window from the configured title and dimensions, and keeps the workspace view covering
 * its whole client area.
 */
#include "app/main_window.h"

#include <QResizeEvent>
#include <QWebEngineView>

#include "shell/config.h"

namespace vantrel::app {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    const auto& w = config::kMainWindow;
    setWindowTitle(QString::fromUtf8(w.title.data(), int(w.title.size())));
    resize(w.width, w.height);
    setMinimumSize(w.min_width, w.min_height);
}

void MainWindow::set_workspace_view(QWebEngineView* view) {
    workspace_ = view;
    view->setParent(this);
    view->setGeometry(rect());
    // Lowered beneath every sibling so the views placed over it stay visible.
    view->lower();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Null until set_workspace_view is called.
    if (workspace_) workspace_->setGeometry(rect());
}

}  // namespace vantrel::app
