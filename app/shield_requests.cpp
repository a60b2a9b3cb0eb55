#include "app/shield_requests.h"

#include <QByteArray>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <memory>
#include <string>
#include <string_view>

#include "platform/http/http.h"
#include "app/browser_tabs.h"
#include "app/services.h"
#include "app/webview_registry.h"
#include "shell/config.h"
#include "shell/data_folders.h"
#include "shield/commands.h"
#include "shield/filter.h"

namespace vantrel::app {

namespace {

// One tab's filter. Qt calls it on the UI thread for every request of the page, the
// page's own top-level loads included. The engine cannot answer with a substituted empty
// response, so a blocked request is refused outright: a blocked subresource fails to load,
// and a blocked top-level load shows the engine's error page.
class ShieldInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    ShieldInterceptor(std::string tab_id, std::string first_party_host, QObject* parent)
        : QWebEngineUrlRequestInterceptor(parent), filter_(std::move(tab_id), std::move(first_party_host)) {}

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl& address = info.requestUrl();
        const QByteArray url = address.toEncoded();
        const auto engine_host = [&address] { return address.host(QUrl::FullyEncoded).toStdString(); };
        if (filter_.check(std::string_view(url.constData(), std::size_t(url.size())), engine_host)) info.block(true);
    }

private:
    shield::RequestFilter filter_;
};

// Evaluates the page runtime in a tab webview found by label.
class RegistryTabScripts final : public shield::TabScripts {
public:
    explicit RegistryTabScripts(WebviewRegistry& registry) : registry_(registry) {}
    void run_if_exists(std::string_view label, std::string_view script) override {
        QWebEngineView* view = registry_.find(QString::fromUtf8(label.data(), qsizetype(label.size())));
        if (!view || !view->page()) return;
        view->page()->runJavaScript(QString::fromUtf8(script.data(), qsizetype(script.size())));
    }

private:
    WebviewRegistry& registry_;
};

}  // namespace

void install_shield_requests(ShellServices& services) {
    static RegistryTabScripts tabs(services.registry);
    static const shield::ShieldServices shield_services{
        tabs,
        [] { return http::make_curl_client(); },
        folders::process_env,
        std::string(config::kShieldHostsEndpoint),
    };
    shield::install_commands(services.dispatcher, shield_services);
    // The stored list is read now, off the UI thread, while the workspace loads: listed hosts
    // are blocked from the first tab on.
    shield::load_stored_list_at_start(services.executor, folders::process_env);
    on_tab_page_created([](const TabPageInfo& tab, QWebEnginePage& page) {
        // The page host was taken from the first address by the same host rule the filter
        // applies to every request.
        page.setUrlRequestInterceptor(
            new ShieldInterceptor(tab.tab_id.toStdString(), tab.page_host.toStdString(), &page));
    });
}

}  // namespace vantrel::app
