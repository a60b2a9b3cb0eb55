#pragma once
// The IPC bridge of the main page: the workspace calls `invoke` through QWebChannel and
// gets one `replied` signal per call; native events go out as `emitted`. Replies and
// events from any thread travel through the same queued path, so they keep their order.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include <memory>

#include "shell/dispatcher.h"
#include "shell/events.h"

class QWebEnginePage;
class QWebEngineProfile;

namespace vantrel::app {

class Bridge final : public QObject {
    Q_OBJECT
public:
    Bridge(Dispatcher& dispatcher, QObject* parent = nullptr);

    // Attaches the bridge to the workspace page (only that page ever gets it).
    void attach(QWebEnginePage* page);

    // Thread-safe: queues a reply or an event for the page.
    void post_reply(const QString& call_id, bool ok, const QString& payload);
    void post_event(const QString& name, const QString& payload);

    Q_INVOKABLE void invoke(const QString& call_id, const QString& command, const QString& args_json);

signals:
    void replied(const QString& call_id, bool ok, const QString& payload);
    void emitted(const QString& name, const QString& payload);

private:
    bool caller_is_workspace() const;

    Dispatcher& dispatcher_;
    QPointer<QWebEnginePage> page_;
};

// Answers one call through the bridge, from any thread.
class BridgeResponder final : public Responder {
public:
    BridgeResponder(Bridge* bridge, QString call_id) : bridge_(bridge), call_id_(std::move(call_id)) {}
    void resolve(Json result) override;
    void reject(std::string message) override;

private:
    QPointer<Bridge> bridge_;
    QString call_id_;
};

// Native events to the workspace through the bridge, from any thread; dropped once the
// bridge is gone.
class BridgeEvents final : public EventSink {
public:
    explicit BridgeEvents(Bridge& bridge) : bridge_(&bridge) {}
    void send(std::string_view name, const Json& payload) override;

private:
    QPointer<Bridge> bridge_;
};

// Worker pool for async commands and one serial queue for slow sync commands.
class PoolExecutor final : public Executor {
public:
    PoolExecutor();
    ~PoolExecutor() override;
    void run_async(std::function<void()> task) override;
    void run_serial(std::function<void()> task) override;
    // Waits up to `ms` for every queued and running task; false if some are still running.
    bool wait_for(int ms);

private:
    QThreadPool async_;
    QThreadPool serial_;
};

}  // namespace vantrel::app
