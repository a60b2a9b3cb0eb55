// The baseline for start-up and memory: the least a Qt WebEngine program does to show one
// local page in a window, with a profile kept on disk as any program with stored data has.
// No custom scheme, no bridge, no request interceptor.
//   bare_webengine <page.html>
#include <QApplication>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) return 2;
    QWebEngineProfile profile(QStringLiteral("bare"));
    QWebEngineView view;
    view.setPage(new QWebEnginePage(&profile, &view));
    view.resize(1280, 800);
    view.load(QUrl::fromLocalFile(args.at(1)));
    view.show();
    return QApplication::exec();
}
