#pragma once
// The desktop's folders for released files, on Qt: the Downloads folder from the platform's
// standard locations, the platform's folder dialog over the main window, and the file
// manager through the desktop's URL handler.
#include <functional>

#include "downloads/folders.h"

class QWidget;

namespace vantrel::app {

class QtDesktopFolders final : public downloads::DesktopFolders {
public:
    // `parent` returns the window a dialog belongs to (it may be null).
    explicit QtDesktopFolders(std::function<QWidget*()> parent) : parent_(std::move(parent)) {}
    std::string downloads_folder() override;
    Result<std::optional<std::string>> choose_folder(std::string_view title, std::string_view start) override;
    Status open_folder(const std::filesystem::path& folder) override;

private:
    std::function<QWidget*()> parent_;
};

}  // namespace vantrel::app
