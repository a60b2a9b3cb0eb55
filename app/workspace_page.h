#pragma once
// The main webview's page. It holds the bridge, so it only ever shows the app's own
// documents: a main-frame navigation to any other origin is refused.
#include <QWebEnginePage>

namespace vantrel::app {

class WorkspacePage final : public QWebEnginePage {
    Q_OBJECT
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
};

bool is_app_origin(const QUrl& url);

}  // namespace vantrel::app
