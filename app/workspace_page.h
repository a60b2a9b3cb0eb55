#pragma once
// The main webview's page. It holds the bridge, so it only ever shows the app's own
// documents: a main-frame navigation to any other origin is refused. Its alert, confirm and prompt boxes are answered at once with a log line, so that no
// script of the app origin can stop the program behind a box.
#include <QWebEnginePage>

#include "app/page_dialogs.h"

namespace vantrel::app {

class WorkspacePage final : public AnswersDialogs<QWebEnginePage> {
    Q_OBJECT
public:
    // The workspace may write the clipboard ("Copy link", copy buttons); tab pages keep their
    // own per-site switch, so this page's setting reaches no web page.
    WorkspacePage(QWebEngineProfile* profile, QObject* parent);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
};

bool is_app_origin(const QUrl& url);

}  // namespace vantrel::app
