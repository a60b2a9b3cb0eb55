#include "app/shield_requests.h"

#include <QByteArray>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <string>
#include <string_view>

#include "app/qt_convert.h"
#include "app/webview_registry.h"
#include "shield/filter.h"
#include "shield/state.h"

namespace vantrel::app {

namespace {

// One tab's filter. Qt calls it on the UI thread for every request of the page, the
// page's own top-level loads included. The engine cannot answer with a substituted empty
// response, so a blocked request is refused outright: a blocked subresource fails to load,
// and a blocked top-level load shows the engine's error page.
class ShieldInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    ShieldInterceptor(shield::ShieldState& state, std::string tab_id, std::string first_party_host, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), filter_(state, std::move(tab_id), std::move(first_party_host)) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl& address = info.requestUrl();
        const QByteArray url = address.toEncoded();
        const auto engine_host = [&address] { return address.host(QUrl::FullyEncoded).toStdString(); };
        if (filter_.check(std::string_view(url.constData(), std::size_t(url.size())), engine_host)) info.block(true);
    }

private:
    shield::RequestFilter filter_;
};

}  // namespace

void filter_tab_requests(QWebEnginePage& page, shield::ShieldState& state, const QString& tab_id,
                         const QString& page_host) {
    page.setUrlRequestInterceptor(new ShieldInterceptor(state, tab_id.toStdString(), page_host.toStdString(), &page));
}

void ShieldTabScripts::run_if_exists(std::string_view label, std::string_view script) {
    QWebEngineView* view = registry_.find(qstr(label));
    if (!view || !view->page()) return;
    view->page()->runJavaScript(qstr(script));
}

}  // namespace vantrel::app
