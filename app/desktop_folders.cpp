/*
 * Answers the download feature's folder questions on Qt. The Downloads folder comes from the
 * platform's writable location or a fallback under home. The folder dialog opens over the window
 * given by `parent_`. Folders are opened through a local file address given to the desktop.
 */
#include "app/desktop_folders.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QUrl>

namespace vantrel::app {

std::string QtDesktopFolders::downloads_folder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // An empty standard location falls back to ~/Downloads, whether or not that folder exists.
    if (folder.isEmpty()) folder = QDir::home().filePath(QStringLiteral("Downloads"));
    return QDir::cleanPath(folder).toStdString();
}

Result<std::optional<std::string>> QtDesktopFolders::choose_folder(std::string_view title, std::string_view start) {
    // Displays without windows (headless runs) cannot show a dialog.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return error(std::string(downloads::kNoFolderChooser));
    QString from = QString::fromStdString(std::string(start));
    // A start folder that is empty or missing makes the dialog begin in the Downloads folder.
    if (from.isEmpty() || !QDir(from).exists()) from = QString::fromStdString(downloads_folder());
    const QString chosen = QFileDialog::getExistingDirectory(
        parent_ ? parent_() : nullptr, QString::fromStdString(std::string(title)), from, QFileDialog::ShowDirsOnly);
    // A cancelled dialog is success with no folder, unlike the headless error above.
    if (chosen.isEmpty()) return std::optional<std::string>{};
    return std::optional<std::string>{QDir::cleanPath(chosen).toStdString()};
}

Status QtDesktopFolders::open_folder(const std::filesystem::path& folder) {
    // A local folder's address: the desktop opens it in its file manager, no shell involved.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string()))))
        return error("The file manager could not be opened.");
    return {};
}

}  // namespace vantrel::app
