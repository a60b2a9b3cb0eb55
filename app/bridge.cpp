/*
 * Connects the workspace page to the command dispatcher. attach publishes this object to the page
 * through QWebChannel and injects the client script. invoke accepts a call only while the page is
 * on the app origin, and hands it to the dispatcher with a responder that carries its call id.
 * Responders and the event sink hold a guarded pointer to the bridge and post through queued
 * signals, so results from worker threads reach the page on the bridge's thread. PoolExecutor
 * supplies the threads that commands run on.
 */
#include "app/bridge.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QMetaObject>
#include <QRunnable>
#include <QUrl>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "app/qt_convert.h"
#include "app/workspace_page.h"

namespace vantrel::app {
namespace {

QString read_resource(const QString& path) {
    QFile file(path);
    // A resource that cannot be read yields an empty string, so the injected script simply lacks
    // that part.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace

Bridge::Bridge(Dispatcher& dispatcher, QObject* parent) : QObject(parent), dispatcher_(dispatcher) {}

void Bridge::attach(QWebEnginePage* page) {
    page_ = page;
    auto* channel = new QWebChannel(page);
    // This is the name under which the page's channel client finds the object; invoke is callable
    // from there because it is Q_INVOKABLE.
    channel->registerObject(QStringLiteral("shellBridge"), this);
    page->setWebChannel(channel);

    // QWebChannel's client library and our public global, wrapped in one function scope
    // so that only the global leaks into the page. Main frame only.
    const QString source = QStringLiteral("(function(){\n") +
                           read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + QStringLiteral("\n") +
                           read_resource(QStringLiteral(":/vantrel/shell-bridge.js")) + QStringLiteral("\n})();");
    QWebEngineScript script;
    script.setName(QStringLiteral("vantrel-shell-bridge"));
    script.setSourceCode(source);
    // At document creation the script runs before the page's own scripts, so the global exists
    // when they start.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    // The script sits in the page's collection, so it is injected on every later load, not only
    // the current one.
    page->scripts().insert(script);
}

// The check uses the page's current URL, and the QPointer makes a destroyed page count as not the
// workspace.
bool Bridge::caller_is_workspace() const { return page_ && is_app_origin(page_->url()); }

void Bridge::invoke(const QString& call_id, const QString& command, const QString& args_json) {
    if (!caller_is_workspace()) {
        // A refused call still gets a reply under its call id, so the page side can settle it.
        post_reply(call_id, false,
                   QString::fromStdString(Json("Commands are accepted only from the workspace.").dump()));
        return;
    }
    // The responder is shared so that whichever thread finishes the command can answer.
    dispatcher_.dispatch(command.toStdString(), args_json.toStdString(),
                         std::make_shared<BridgeResponder>(this, call_id));
}

void Bridge::post_reply(const QString& call_id, bool ok, const QString& payload) {
    // The reply is queued even when posted on the bridge's own thread, so it never arrives before
    // invoke returns, and replies and events go out in the order they were posted.
    QMetaObject::invokeMethod(
        this, [this, call_id, ok, payload] { emit replied(call_id, ok, payload); }, Qt::QueuedConnection);
}

void Bridge::post_event(const QString& name, const QString& payload) {
    QMetaObject::invokeMethod(
        this, [this, name, payload] { emit emitted(name, payload); }, Qt::QueuedConnection);
}

void BridgeResponder::resolve(Json result) {
    // Once the bridge is destroyed, the reply is dropped.
    if (bridge_) bridge_->post_reply(call_id_, true, QString::fromStdString(result.dump()));
}

void BridgeResponder::reject(std::string message) {
    // The message is sent as a JSON string, so the payload is always valid JSON.
    if (bridge_) bridge_->post_reply(call_id_, false, QString::fromStdString(Json(std::move(message)).dump()));
}

void BridgeEvents::send(std::string_view name, const Json& payload) {
    if (bridge_) bridge_->post_event(qstr(name), QString::fromStdString(payload.dump()));
}

PoolExecutor::PoolExecutor() {
    // Async commands mostly wait on the network, so allow more tasks than cores.
    async_.setMaxThreadCount(std::max(8, QThread::idealThreadCount()));
    // With a single thread, serial tasks run one at a time in the order they were started.
    serial_.setMaxThreadCount(1);
}

PoolExecutor::~PoolExecutor() {
    serial_.waitForDone();
    async_.waitForDone();
}

void PoolExecutor::run_async(std::function<void()> task) { async_.start(std::move(task)); }

void PoolExecutor::run_serial(std::function<void()> task) { serial_.start(std::move(task)); }

bool PoolExecutor::wait_for(int ms) {
    QDeadlineTimer deadline(ms);
    // Both pools share one deadline: with ms 2000 and a serial wait of 1500, the async pool gets
    // about 500 left. If the serial wait times out, the async pool is not waited on at all.
    return serial_.waitForDone(int(deadline.remainingTime())) && async_.waitForDone(int(deadline.remainingTime()));
}

}  // namespace vantrel::app
