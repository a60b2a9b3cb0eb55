#include "app/activity_view.h"

#include <QPointer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "activity/commands.h"
#include "app/main_window.h"
#include "app/services.h"
#include "app/webview_registry.h"
#include "shell/config.h"
#include "shell/data_folders.h"

namespace vantrel::app {
namespace {

QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Logical pixels of the main window's client area, as whole pixels.
QRect to_rect(const Bounds& b) {
    auto px = [](double v, long least) { return static_cast<int>(std::max(least, std::lround(std::min(v, 1e9)))); };
    return QRect(px(b.x, 0), px(b.y, 0), px(b.width, 1), px(b.height, 1));
}

class ActivityViewHost final : public activity::ViewHost {
public:
    explicit ActivityViewHost(ShellServices& services) : services_(services) {}

    bool has_view() const override { return view() != nullptr; }
    bool has_main_window() const override { return services_.registry.find(qstr(config::kMainWindow.label)) != nullptr; }

    Status create_view(const Bounds& bounds) override {
        auto* view = new QWebEngineView(&services_.window);
        view->setPage(new QWebEnginePage(&services_.profile, view));
        view->setGeometry(to_rect(bounds));
        services_.registry.add(qstr(activity::kViewLabel), view);
        view->setUrl(QUrl(qstr(config::app_origin() + "/" + std::string(activity::kTrackerPage))));
        view->show();
        view->raise();
        return {};
    }

    Status set_view_bounds(const Bounds& bounds) override {
        view()->setGeometry(to_rect(bounds));
        return {};
    }

    Status set_view_visible(bool visible) override {
        QWebEngineView* v = view();
        v->setVisible(visible);
        if (visible) v->raise();
        return {};
    }

    // The page runs the message when its turn comes; the engine reports no script errors
    // back, so a queued evaluation counts as done.
    Status evaluate(const std::string& script) override {
        view()->page()->runJavaScript(QString::fromStdString(script));
        return {};
    }

private:
    QWebEngineView* view() const { return services_.registry.find(qstr(activity::kViewLabel)); }
    ShellServices& services_;
};

}  // namespace

void install_activity_view(ShellServices& services) {
    activity::install_store_commands(services.dispatcher, [] {
        return folders::activity_folder(folders::process_env, folders::process_temp_dir());
    });
    // The handlers keep a reference to the host, so it lives as long as the process.
    static std::unique_ptr<ActivityViewHost> host;
    host = std::make_unique<ActivityViewHost>(services);
    activity::install_view_commands(services.dispatcher, *host);
}

}  // namespace vantrel::app
