#pragma once
// Looking at a file's first bytes instead of trusting its name: a small table of file
// signatures and script openings, the content type they name, whether the file's own
// extension fits that content, and whether the content is never released automatically.
// At most the first 560 bytes are read, in one read; nothing is executed or parsed further.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "shell/args.h"

namespace vantrel::downloads {

inline constexpr std::size_t kInspectionHeadBytes = 560;

struct FileInspection {
    std::string extension;           // the file's own, ASCII lower case, "" when none
    std::string detected_type;       // e.g. "pdf_document", "unknown"
    std::string detected_extension;  // "" for unknown content
    std::string mime_hint;
    bool mismatch = false;
    bool risky_content = false;
    std::vector<std::string> reasons;
};

// Inspection of a head already read, for a file whose own extension is `extension`.
FileInspection inspect_head(std::string_view head, std::string_view extension);

// The file name's extension: text after the last "." (not a leading one), ASCII lower
// case; "" when there is none or it is not valid UTF-8.
std::string file_extension(const std::filesystem::path& path);

// Never fails: a file that cannot be opened or read is inspected as an empty head.
FileInspection inspect(const std::filesystem::path& path);

Json to_json(const FileInspection& inspection);

}  // namespace vantrel::downloads
