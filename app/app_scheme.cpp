#include "app/app_scheme.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

#include "shell/assets.h"
#include "shell/config.h"

namespace vantrel::app {

void register_app_scheme() {
    QWebEngineUrlScheme scheme(QByteArray(config::kAppScheme.data(), int(config::kAppScheme.size())));
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // A secure origin of its own: local storage, IndexedDB and Web Crypto work there. Not a
    // local scheme, which would make the workspace's own fetches cross-origin to everything;
    // the handler checks who asks instead.
    QWebEngineUrlScheme::Flags flags = QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled;
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    flags |= QWebEngineUrlScheme::FetchApiAllowed;  // older engines refuse fetch() on custom schemes
#endif
    scheme.setFlags(flags);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void AppSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job) {
    const QUrl url = job->requestUrl();
    QString initiator = job->initiator().isEmpty() ? QString() : job->initiator().toString(QUrl::FullyEncoded);
    if (initiator.endsWith(QLatin1Char('/'))) initiator.chop(1);
    if (!assets::serves_initiator(initiator.toStdString())) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    if (job->requestMethod() != "GET" ||
        url.host() != QLatin1String(config::kAppHost.data(), int(config::kAppHost.size()))) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    QString path = url.path(QUrl::FullyDecoded);
    if (path.isEmpty()) path = QStringLiteral("/");
    auto served = assets::serve(assets::embedded(), path.toStdString());
    if (!served) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (!served->ok()) {
        job->fail(QWebEngineUrlRequestJob::RequestFailed);
        return;
    }
    auto* buffer = new QBuffer(job);
    const assets::Response& response = **served;
    // A plain asset is read straight from the executable's image: no copy on this thread.
    buffer->setData(response.image.data()
                        ? QByteArray::fromRawData(response.image.data(), qsizetype(response.image.size()))
                        : QByteArray::fromStdString(response.body));
    buffer->open(QIODevice::ReadOnly);
    job->reply(QByteArray::fromStdString(response.mime), buffer);
}

}  // namespace vantrel::app
