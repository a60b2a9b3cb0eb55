#pragma once
// The desktop's folders for released files: the user's Downloads folder, a folder chooser and
// the file manager. The program provides the desktop's own; tests hand in a fake.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace vantrel::downloads {

inline constexpr std::string_view kNoFolderChooser = "No folder chooser can be shown here.";
inline constexpr std::string_view kFolderMissing = "The folder does not exist.";

class DesktopFolders {
public:
    virtual ~DesktopFolders() = default;
    // The user's Downloads folder (it may not exist yet).
    virtual std::string downloads_folder() = 0;
    // Asks the user for a folder, starting at `start`: the chosen folder, nothing when the user
    // cancelled, or an error when no chooser can be shown.
    virtual Result<std::optional<std::string>> choose_folder(std::string_view title, std::string_view start) = 0;
    // Shows an existing folder in the desktop's file manager.
    virtual Status open_folder(const std::filesystem::path& folder) = 0;
};

}  // namespace vantrel::downloads
