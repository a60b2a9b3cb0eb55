#pragma once
// Every webview of the application by label: "main", "browser_<id>" tabs, the activity
// view and native page windows. The registry is the only record of which tabs exist.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWebEngineView>

namespace vantrel::app {

class WebviewRegistry {
public:
    void add(const QString& label, QWebEngineView* view) { views_.insert(label, view); }
    void remove(const QString& label) { views_.remove(label); }
    QWebEngineView* find(const QString& label) const {
        auto it = views_.find(label);
        return it == views_.end() ? nullptr : it.value().data();
    }
    QList<QString> labels() const { return views_.keys(); }
    qsizetype size() const { return views_.size(); }

private:
    QHash<QString, QPointer<QWebEngineView>> views_;
};

}  // namespace vantrel::app
