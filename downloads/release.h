#pragma once
// Letting a file out of the quarantine: only a file that lies inside the quarantine folder
// (after every link and relative part is resolved), only after a clean scan, only into an
// existing folder, never over an existing file, and always as a plain non-executable copy.
#include <filesystem>
#include <string>
#include <string_view>

#include "downloads/scanner.h"
#include "platform/result.h"

namespace vantrel::downloads {

inline constexpr std::string_view kOnlyQuarantineMessage = "Only files from the Corvella quarantine can be released.";
inline constexpr std::string_view kDestinationMessage = "Destination must be an existing directory.";
inline constexpr std::string_view kChangedDuringRelease =
    "The quarantined file changed while it was being released; the copy was removed.";

struct ReleaseResult {
    std::filesystem::path source_path;
    std::filesystem::path released_path;
    std::string sha256;
    std::uint64_t bytes = 0;
    ScanReport scan;
    bool released = true;
};

Json to_json(const ReleaseResult& result);

// Whether `path` lies strictly inside `folder`, comparing whole components: "/q/ab" is not
// inside "/q/a". Both paths must already be fully resolved.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// The released name: the source name after its first "-" (the quarantine time prefix),
// sanitised like a download's file name.
std::string released_name(std::string_view source_file_name);

// Scans the quarantined file at `path` and copies it into `destination_dir`.
Result<ReleaseResult> release_quarantined_file(std::string_view path, std::string_view destination_dir,
                                               const std::filesystem::path& quarantine_folder, Scanner& scanner);

}  // namespace vantrel::downloads
