/*
 * Keeps the workspace page on the app origin: a main-frame address must match the configured app
 * scheme and host, while subframe requests skip the check and get the engine's default answer.
 */
#include "app/workspace_page.h"

#include <QUrl>
#include <QWebEngineSettings>

#include "shell/config.h"

namespace vantrel::app {

bool is_app_origin(const QUrl& url) {
    // Port, path and query are not compared.
    return url.scheme() == QLatin1String(config::kAppScheme.data(), int(config::kAppScheme.size())) &&
           url.host() == QLatin1String(config::kAppHost.data(), int(config::kAppHost.size()));
}

WorkspacePage::WorkspacePage(QWebEngineProfile* profile, QObject* parent)
    : AnswersDialogs("the workspace", profile, parent) {
    settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
}

bool WorkspacePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
    if (is_main_frame && !is_app_origin(url)) return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, is_main_frame);
}

}  // namespace vantrel::app
