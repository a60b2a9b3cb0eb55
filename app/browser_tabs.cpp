#include "app/browser_tabs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QWebEngineCertificateError>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "browser/navigation.h"
#include "browser/page_events.h"
#include "browser/tab_commands.h"
#include "browser/tab_host.h"
#include "app/page_dialogs.h"
#include "app/qt_convert.h"
#include "app/webview_registry.h"
#include "shell/clock.h"
#include "shell/config.h"
#include "shell/events.h"

namespace vantrel::app {
namespace {

// The other features' hooks on tab pages, in the order they were added.
struct TabHooks {
    std::vector<TabPageHook> created;
    std::vector<TabPageHook> finished;
};

void log_line(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

// The page of a browser tab: every notification goes through the tab's handlers.
// Its alert, confirm, prompt and leave-page boxes are answered at once, even while hidden.
// 128 bits from the system's random source, as hex: the report key of one tab page.
std::string new_report_key() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    char out[33];
    for (int i = 0; i < 4; ++i) std::snprintf(out + 8 * i, 9, "%08x", words[i]);
    return std::string(out, 32);
}

class TabPage final : public AnswersDialogs<QWebEnginePage> {
public:
    TabPage(QWebEngineProfile* profile, TabPageInfo info, browser::TabEvents events, const TabHooks& hooks,
            QObject* parent)
        : AnswersDialogs("tab " + info.tab_id.toStdString(), profile, parent),
          info_(std::move(info)),
          events_(std::move(events)),
          hooks_(hooks) {
        connect(this, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& loading) {
            if (closed_) return;
            browser::LoadFailure failure;
            const auto phase = phase_of(loading, failure);
            if (phase == browser::LoadPhase::Started) last_certificate_error_.clear();
            if (!events_.on_load(text_of(loading.url()), phase, failure)) return;
            if (phase == browser::LoadPhase::Started || phase == browser::LoadPhase::Stopped) return;
            for (const auto& hook : hooks_.finished) hook(info_, *this);
        });
        // The address is reported once the page shows it: a navigation that turns into a
        // download never changes it.
        connect(this, &QWebEnginePage::urlChanged, this, [this](const QUrl& url) {
            if (!closed_) events_.on_committed(text_of(url));
        });
        // Refused (the default): the engine shows its error page; the reason goes with the failed load.
        connect(this, &QWebEnginePage::certificateError, this, [this](const QWebEngineCertificateError& error) {
            last_certificate_error_ = error.description().toStdString();
        });
        connect(this, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
            if (!closed_) events_.on_title(title.toStdString());
        });
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            // Never opened: the request is left unanswered, which refuses it.
            if (!closed_) events_.on_new_window(text_of(request.requestedUrl()));
        });
    }

    // What the engine's load report means for the tab. A refused certificate is a failure with
    // the engine's description; an HTTP error status still shows the server's page; a load
    // aborted without an error page (a download, a newer load) replaced nothing.
    browser::LoadPhase phase_of(const QWebEngineLoadingInfo& loading, browser::LoadFailure& failure) const {
        switch (loading.status()) {
            case QWebEngineLoadingInfo::LoadStartedStatus: return browser::LoadPhase::Started;
            case QWebEngineLoadingInfo::LoadSucceededStatus: return browser::LoadPhase::Finished;
            case QWebEngineLoadingInfo::LoadStoppedStatus: return browser::LoadPhase::Stopped;
            case QWebEngineLoadingInfo::LoadFailedStatus: break;
        }
        constexpr int kAborted = -3;  // the network layer's "aborted"
        if (loading.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) return browser::LoadPhase::Finished;
        if (loading.errorCode() == kAborted && !loading.isErrorPage()) return browser::LoadPhase::Stopped;
        failure.certificate = loading.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain;
        failure.error = failure.certificate && !last_certificate_error_.empty() ? last_certificate_error_
                                                                                : loading.errorString().toStdString();
        return browser::LoadPhase::Failed;
    }

    const TabPageInfo& info() const { return info_; }
    browser::TabEvents& events() { return events_; }
    // A closed tab's view lingers until deleteLater runs; it reports nothing more.
    void close_page() { closed_ = true; }
    void forward_key(std::string_view key) {
        if (!closed_) events_.on_key(key);
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override {
        if (!is_main_frame || closed_) return QWebEnginePage::acceptNavigationRequest(url, type, is_main_frame);
        return events_.on_navigation(text_of(url));
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        if (!closed_ && events_.on_console_line(message.toStdString(), info_.report_key)) return;
        QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
    }
    void show_dialog(browser::DialogKind kind, const QString& text, unsigned number) override {
        if (!closed_) events_.on_dialog(kind, text.toStdString(), number);
    }

private:
    TabPageInfo info_;
    browser::TabEvents events_;
    const TabHooks& hooks_;
    bool closed_ = false;
    std::string last_certificate_error_;
};

// Browser keys pressed while a tab's view has the focus never reach the workspace document:
// each one is caught on the view and forwarded to the workspace as "browser-tab-key".
// Keys that leave the page (a new or another tab, the address field) also move the keyboard
// focus to the workspace, so that the address field can take it.
void forward_browser_keys(QWebEngineView* view, TabPage* page, QPointer<QWebEngineView> workspace) {
    struct Binding {
        const char* sequence;
        std::string_view key;
    };
    static const Binding kBindings[] = {
        {"Ctrl+T", "Ctrl+T"},
        {"Ctrl+W", "Ctrl+W"},
        {"Ctrl+L", "Ctrl+L"},
        {"Ctrl+Tab", "Ctrl+Tab"},
        {"Ctrl+Shift+Tab", "Ctrl+Shift+Tab"},
        {"Ctrl+Shift+Backtab", "Ctrl+Shift+Tab"},
        {"Ctrl+Shift+T", "Ctrl+Shift+T"},
        {"Alt+Left", "Alt+Left"},
        {"Alt+Right", "Alt+Right"},
        {"F5", "F5"},
        {"Ctrl+R", "Ctrl+R"},
    };
    for (const auto& binding : kBindings) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(binding.sequence)), view);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        const std::string_view key = binding.key;
        const bool leaves_page = key.starts_with("Ctrl+") && key != "Ctrl+R";
        QObject::connect(shortcut, &QShortcut::activated, view, [page, key, leaves_page, workspace] {
            if (leaves_page && workspace) workspace->setFocus(Qt::ShortcutFocusReason);
            page->forward_key(key);
        });
    }
}

// The page of a native page window: HTTPS only, no shield, no page tools; boxes answered
// at once like a tab's.
class NativePage final : public AnswersDialogs<QWebEnginePage> {
public:
    NativePage(QWebEngineProfile* profile, browser::NativePageEvents events, QWidget* window)
        : AnswersDialogs("window " + events.label(), profile, window), events_(std::move(events)) {
        connect(this, &QWebEnginePage::titleChanged, this, [this, window](const QString& title) {
            if (auto text = events_.on_title(title.toStdString()))
                window->setWindowTitle(QString::fromStdString(*text));
        });
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            events_.on_new_window(text_of(request.requestedUrl()));
        });
    }
    browser::NativePageEvents& events() { return events_; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override {
        if (!is_main_frame) return QWebEnginePage::acceptNavigationRequest(url, type, is_main_frame);
        return events_.on_navigation(text_of(url));
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }

private:
    browser::NativePageEvents events_;
};

// One call carried from a worker thread to the UI thread. It runs at most once, and never
// after the worker has given up on it.
struct UiCall {
    std::function<Reply()> work;
    std::mutex mutex;
    std::condition_variable done_cv;
    bool started = false;
    bool abandoned = false;
    std::optional<Reply> reply;
};

class QtTabHost final : public browser::TabHost {
public:
    QtTabHost(WebviewRegistry& registry, QWebEngineProfile& profile, EventSink& events, const Clock& clock,
              const TabHooks& hooks)
        : registry_(registry), profile_(profile), events_(events), clock_(clock), hooks_(hooks) {}

    void set_quitting() {
        quitting_ = true;
        // Native page windows are top-level: close them with the application, before the
        // profile goes.
        for (const auto& label : registry_.labels()) {
            if (!label.startsWith(QLatin1String("page-"))) continue;
            if (auto* view = registry_.find(label)) {
                registry_.remove(label);
                delete view;
            }
        }
    }

    Reply on_ui_thread(const std::function<Reply()>& work) override {
        if (QThread::currentThread() == qApp->thread()) return work();
        auto call = std::make_shared<UiCall>();
        call->work = work;
        if (quitting_) return error(std::string(browser::kMainWindowUnavailable));
        QMetaObject::invokeMethod(
            qApp,
            [call] {
                {
                    std::lock_guard lock(call->mutex);
                    if (call->abandoned) return;
                    call->started = true;
                }
                Reply reply = call->work();
                std::lock_guard lock(call->mutex);
                call->reply.emplace(std::move(reply));
                call->done_cv.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock lock(call->mutex);
        while (!call->reply) {
            call->done_cv.wait_for(lock, std::chrono::milliseconds(100));
            // The event loop has ended: a call that has not started never will.
            if (!call->reply && quitting_ && !call->started) {
                call->abandoned = true;
                return error(std::string(browser::kMainWindowUnavailable));
            }
        }
        return std::move(*call->reply);
    }

    bool has_main_window() override {
        auto* main = registry_.find(qstr(config::kMainWindow.label));
        return main && main->window();
    }

    bool exists(std::string_view label) override { return view(label) != nullptr; }

    Status create_tab(const browser::NewTab& tab) override {
        auto* main = registry_.find(qstr(config::kMainWindow.label));
        QWidget* parent = main ? main->parentWidget() : nullptr;
        if (!parent) return error(std::string(browser::kMainWindowUnavailable));
        const QUrl url = url_of(tab.url);
        if (!url.isValid()) return error("The webview cannot load \"" + tab.url + "\".");

        TabPageInfo info{qstr(tab.tab_id), qstr(tab.label), qstr(tab.page_host), new_report_key()};
        auto* view = new QWebEngineView(parent);
        auto* page = new TabPage(&profile_, info, browser::TabEvents(tab.tab_id, events_, clock_), hooks_, view);
        for (const auto& hook : hooks_.created) hook(info, *page);
        view->setPage(page);
        forward_browser_keys(view, page, QPointer<QWebEngineView>(main));
        view->setGeometry(to_rect(tab.bounds));
        forget_on_destroy(view, info.label);
        registry_.add(info.label, view);
        if (tab.visible) {
            view->show();
            view->raise();
        }
        view->load(url);
        return {};
    }

    Status navigate(std::string_view label, std::string_view address) override {
        auto* v = view(label);
        if (!v) return error(std::string(browser::kTabUnavailable));
        const QUrl url = url_of(address);
        if (!url.isValid()) return error("The webview cannot load \"" + std::string(address) + "\".");
        v->load(url);
        return {};
    }

    Status set_bounds(std::string_view label, const Bounds& bounds) override {
        auto* v = view(label);
        if (!v) return error(std::string(browser::kTabUnavailable));
        v->setGeometry(to_rect(bounds));
        return {};
    }

    Status set_visible(std::string_view label, bool visible) override {
        auto* v = view(label);
        if (!v) return error(std::string(browser::kTabUnavailable));
        if (visible) {
            v->show();
            v->raise();
        } else {
            v->hide();
        }
        return {};
    }

    Status run_script(std::string_view label, std::string_view script, browser::ScriptWorld world) override {
        auto* v = view(label);
        if (!v) return error(std::string(browser::kTabUnavailable));
        v->page()->runJavaScript(qstr(script), world == browser::ScriptWorld::Page
                                                   ? QWebEngineScript::MainWorld
                                                   : QWebEngineScript::ApplicationWorld);
        return {};
    }

    Status reload(std::string_view label) override {
        auto* v = view(label);
        if (!v) return error(std::string(browser::kTabUnavailable));
        v->page()->triggerAction(QWebEnginePage::Reload);
        return {};
    }

    Status close(std::string_view label) override {
        auto* v = view(label);
        if (!v) return {};
        // Forgotten at once, so a following creation builds a new view; destroyed later.
        registry_.remove(qstr(label));
        if (auto* page = dynamic_cast<TabPage*>(v->page())) page->close_page();
        v->hide();
        v->deleteLater();
        return {};
    }

    Status open_native_page(const browser::NewNativePage& spec) override {
        const QString label = qstr(spec.label);
        if (registry_.find(label)) return error("A webview with the label \"" + spec.label + "\" already exists.");
        const QUrl url = url_of(spec.url);
        if (!url.isValid()) return error("The webview cannot load \"" + spec.url + "\".");

        auto* window = new QWebEngineView();
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The program ends with its main window; a native page does not keep it running.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        auto* page =
            new NativePage(&profile_, browser::NativePageEvents(spec.label, events_, clock_, log_line), window);
        window->setPage(page);
        window->setWindowTitle(qstr(spec.title));
        window->resize(spec.width, spec.height);
        window->setMinimumSize(spec.min_width, spec.min_height);
        forget_on_destroy(window, label);
        registry_.add(label, window);
        window->load(url);
        window->show();
        return {};
    }

    std::vector<std::string> labels() override {
        std::vector<std::string> all;
        for (const auto& label : registry_.labels())
            if (registry_.find(label)) all.push_back(label.toStdString());
        return all;
    }

private:
    QWebEngineView* view(std::string_view label) { return registry_.find(qstr(label)); }

    // A view that goes away by itself (a window closed by the user, the main window
    // closing) leaves the registry, unless its label already names a newer view.
    void forget_on_destroy(QWebEngineView* v, const QString& label) {
        WebviewRegistry* registry = &registry_;
        QObject::connect(v, &QObject::destroyed, [registry, label] {
            if (!registry->find(label)) registry->remove(label);
        });
    }

    WebviewRegistry& registry_;
    QWebEngineProfile& profile_;
    EventSink& events_;
    const Clock& clock_;
    const TabHooks& hooks_;
    std::atomic<bool> quitting_{false};
};

// A free path in `dir` for `name`: "name", then "name (1).ext", "name (2).ext", ...
QString free_path(const QDir& dir, const QString& name) {
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    QString candidate = dir.filePath(name);
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix));
    return candidate;
}

// The workspace's own exports: a save dialog, or the Downloads folder when the platform
// cannot show one (headless runs).
void save_workspace_download(QWebEngineDownloadRequest* download, QWidget* dialog_parent) {
    QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (downloads.isEmpty()) downloads = QDir::home().filePath(QStringLiteral("Downloads"));
    QDir dir(downloads);
    dir.mkpath(QStringLiteral("."));
    QString target = free_path(dir, download->downloadFileName());

    const QString platform = QGuiApplication::platformName();
    const bool can_show_dialog = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
    if (can_show_dialog) {
        target = QFileDialog::getSaveFileName(dialog_parent, QString(), target);
        if (target.isEmpty()) {
            download->cancel();
            return;
        }
    }
    const QFileInfo chosen(target);
    download->setDownloadDirectory(chosen.absolutePath());
    download->setDownloadFileName(chosen.fileName());
    download->accept();
}

void route_download(WebviewRegistry& registry, QWebEngineDownloadRequest* download) {
    const std::string address = text_of(download->url());
    const std::string destination =
        QDir(download->downloadDirectory()).filePath(download->downloadFileName()).toStdString();
    QWebEnginePage* page = download->page();
    if (auto* tab = dynamic_cast<TabPage*>(page)) {
        download->cancel();
        tab->events().on_download(address, destination);
        return;
    }
    if (auto* native = dynamic_cast<NativePage*>(page)) {
        download->cancel();
        native->events().on_download(address, destination);
        return;
    }
    auto* main = registry.find(qstr(config::kMainWindow.label));
    if (page && main && main->page() == page) {
        save_workspace_download(download, main->window());
        return;
    }
    // A download without a page we know (a worker, a closing page): refused quietly.
    download->cancel();
}

}  // namespace

struct BrowserTabs::Impl {
    Impl(WebviewRegistry& registry, QWebEngineProfile& profile, EventSink& events, const Clock& clock)
        : host(registry, profile, events, clock, hooks) {}
    TabHooks hooks;
    QtTabHost host;
};

BrowserTabs::BrowserTabs(WebviewRegistry& registry, QWebEngineProfile& profile, EventSink& events, const Clock& clock)
    : impl_(std::make_unique<Impl>(registry, profile, events, clock)) {
    QtTabHost* host = &impl_->host;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &profile, [host] { host->set_quitting(); });
    QObject::connect(&profile, &QWebEngineProfile::downloadRequested, &profile,
                     [&registry](QWebEngineDownloadRequest* download) { route_download(registry, download); });
}

BrowserTabs::~BrowserTabs() = default;

browser::TabHost& BrowserTabs::host() { return impl_->host; }
void BrowserTabs::on_tab_page_created(TabPageHook hook) { impl_->hooks.created.push_back(std::move(hook)); }
void BrowserTabs::on_tab_load_finished(TabPageHook hook) { impl_->hooks.finished.push_back(std::move(hook)); }

}  // namespace vantrel::app
