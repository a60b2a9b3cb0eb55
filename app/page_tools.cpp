/*
 * Backs the page tools on Qt. Each tab page's site switches are stored per QWebEnginePage and
 * applied to its clipboard settings. The engine's feature requests are refused at once when the
 * switches say so, and are otherwise put to the user in a question box over the tab's window.
 * watch must be called for each new tab page so that its requests are answered and its switches
 * are dropped when it is destroyed. Open questions are keyed by page, origin and feature, so a
 * repeated request reuses the open box and a cancellation closes it.
 */
#include "app/page_tools.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>

#include "browser/page_tools.h"
#include "browser/site_permissions.h"
#include "app/qt_convert.h"
#include "app/webview_registry.h"

namespace vantrel::app {
namespace {

// Every other engine feature maps to Other, whose answer is left to browser::feature_answer.
browser::PageFeature feature_of(QWebEnginePage::Feature feature) {
    switch (feature) {
        case QWebEnginePage::MediaVideoCapture: return browser::PageFeature::Camera;
        case QWebEnginePage::MediaAudioCapture: return browser::PageFeature::Microphone;
        case QWebEnginePage::MediaAudioVideoCapture: return browser::PageFeature::CameraAndMicrophone;
        case QWebEnginePage::Geolocation: return browser::PageFeature::Location;
        case QWebEnginePage::Notifications: return browser::PageFeature::Notifications;
        default: return browser::PageFeature::Other;
    }
}

// The tabs' switches, kept per page for the page's lifetime, and the native side of their
// enforcement. Everything runs on the user-interface thread.
class QtPageTools final : public browser::PageToolHost {
public:
    explicit QtPageTools(WebviewRegistry& registry) : registry_(registry) {}

    Result<std::string> current_address(std::string_view label) override {
        QWebEnginePage* p = page(label);
        // A label that no registered view carries yields the tab-unavailable error.
        if (!p) return error(std::string(browser::kTabUnavailable));
        return p->url().toEncoded().toStdString();
    }

    void enforce_switches(std::string_view label, const SitePermissions& switches) override {
        QWebEnginePage* p = page(label);
        if (!p) return;
        // Kept so that later requests, and questions still open, are judged by the latest
        // switches.
        switches_[p] = switches;
        const auto clipboard = browser::clipboard_access(switches);
        p->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, clipboard.access);
        p->settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, clipboard.paste);
    }

    // Answers the engine's feature requests of a new tab page.
    void watch(QWebEnginePage& tab) {
        QWebEnginePage* p = &tab;
        // Drops the page's switches on destruction, so a later page at the same address does not
        // inherit them.
        QObject::connect(p, &QObject::destroyed, [this, p] { switches_.erase(p); });
        QObject::connect(
            p, &QWebEnginePage::featurePermissionRequested, p,
            [this, p](const QUrl& origin, QWebEnginePage::Feature feature) { on_request(p, origin, feature); });
        QObject::connect(p, &QWebEnginePage::featurePermissionRequestCanceled, p,
                         [this, p](const QUrl& origin, QWebEnginePage::Feature feature) {
                             // A cancellation with no open question for that page, origin and
                             // feature is ignored.
                             auto it = prompts_.find(Key{p, origin, feature});
                             if (it == prompts_.end()) return;
                             QPointer<QMessageBox> box = it->second;
                             // Erased before closing, so the box's finished handler finds no entry
                             // and grants nothing.
                             prompts_.erase(it);
                             if (box) box->close();
                         });
    }

private:
    using Key = std::tuple<QWebEnginePage*, QUrl, QWebEnginePage::Feature>;

    QWebEnginePage* page(std::string_view label) {
        QWebEngineView* view = registry_.find(qstr(label));
        return view ? view->page() : nullptr;
    }

    std::optional<SitePermissions> switches_of(QWebEnginePage* p) const {
        auto it = switches_.find(p);
        if (it == switches_.end()) return std::nullopt;
        return it->second;
    }

    void on_request(QWebEnginePage* p, const QUrl& origin, QWebEnginePage::Feature feature) {
        // Refuse denies at once without a box; any other answer asks the user.
        if (browser::feature_answer(switches_of(p), feature_of(feature)) == browser::FeatureAnswer::Refuse) {
            p->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
            return;
        }
        ask(p, origin, feature);
    }

    // A switch that is on still leaves the decision to the user, for the origin that asks.
    void ask(QWebEnginePage* p, const QUrl& origin, QWebEnginePage::Feature feature) {
        const Key key{p, origin, feature};
        // An entry whose box has already deleted itself (null QPointer) does not count, so a new
        // box replaces it.
        if (auto it = prompts_.find(key); it != prompts_.end() && it->second) return;  // already asking
        const QString shown = origin.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery |
                                              QUrl::RemoveFragment | QUrl::StripTrailingSlash);
        const std::string question = browser::feature_question(shown.toStdString(), feature_of(feature));
        std::fprintf(stderr, "Site permission asked: %s\n", question.c_str());

        QWebEngineView* view = QWebEngineView::forPage(p);
        auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Site permission"), qstr(question),
                                    QMessageBox::NoButton, view ? view->window() : nullptr);
        QPushButton* allow = box->addButton(QStringLiteral("Allow"), QMessageBox::AcceptRole);
        box->setDefaultButton(box->addButton(QStringLiteral("Block"), QMessageBox::RejectRole));
        // The box deletes itself when closed; prompts_ holds only a QPointer, which turns null
        // when that happens.
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Closing on page destruction still emits finished, where the null target stops any
        // permission being set.
        QObject::connect(p, &QObject::destroyed, box, &QWidget::close);
        prompts_[key] = box;
        QPointer<QWebEnginePage> target(p);
        QObject::connect(box, &QMessageBox::finished, box, [this, box, allow, target, key, origin, feature] {
            auto it = prompts_.find(key);
            if (it == prompts_.end() || it->second != box) return;  // cancelled by the page
            prompts_.erase(it);
            if (!target) return;
            // The switch may have been turned off while the question was open.
            const bool granted =
                box->clickedButton() == allow &&
                browser::feature_answer(switches_of(target), feature_of(feature)) == browser::FeatureAnswer::AskUser;
            target->setFeaturePermission(
                origin, feature,
                granted ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
        });
        // open() returns at once, without a nested event loop; the user's answer arrives through
        // finished.
        box->open();
    }

    WebviewRegistry& registry_;
    std::map<QWebEnginePage*, SitePermissions> switches_;
    // One entry per page, origin and feature with a question open; a repeat of the same request
    // finds it and shows no second box.
    std::map<Key, QPointer<QMessageBox>> prompts_;
};

}  // namespace

// Keeps the Qt types out of page_tools.h; each PageTools method forwards to it unchanged.
struct PageTools::Impl {
    explicit Impl(WebviewRegistry& registry) : pages(registry) {}
    QtPageTools pages;
};

PageTools::PageTools(WebviewRegistry& registry) : impl_(std::make_unique<Impl>(registry)) {}
PageTools::~PageTools() = default;

Result<std::string> PageTools::current_address(std::string_view label) { return impl_->pages.current_address(label); }
void PageTools::enforce_switches(std::string_view label, const SitePermissions& switches) {
    impl_->pages.enforce_switches(label, switches);
}
void PageTools::watch(QWebEnginePage& tab) { impl_->pages.watch(tab); }

}  // namespace vantrel::app
