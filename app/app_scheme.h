#pragma once
// Serves the embedded front end on the app origin (vantrel://app/...).
#include <QWebEngineUrlSchemeHandler>

namespace vantrel::app {

// Must run before the QApplication exists.
void register_app_scheme();

class AppSchemeHandler final : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

}  // namespace vantrel::app
