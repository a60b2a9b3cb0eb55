#pragma once
// The one main window: the workspace webview fills it; tab webviews and the activity
// view are children placed over it at logical coordinates of its client area.
#include <QWidget>

class QWebEngineView;

namespace vantrel::app {

class MainWindow final : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    void set_workspace_view(QWebEngineView* view);
    QWebEngineView* workspace_view() const { return workspace_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWebEngineView* workspace_ = nullptr;
};

}  // namespace vantrel::app
