#pragma once
// Small POSIX file helpers for the quarantine: exclusive creation, whole writes, removal
// of a file this code created, and error texts as the system words them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/crypto/sha256.h"
#include "platform/result.h"

namespace vantrel::downloads {

// The system's description of an errno value.
std::string system_text(int error_number);

// A file this process created exclusively; removed on destruction unless kept.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Creates `path`, failing when anything of that name exists (a link included).
    Status create(const std::filesystem::path& path, unsigned mode);
    bool is_open() const { return fd_ >= 0; }
    // errno of the last failed create(), 0 when none failed.
    int create_errno() const { return create_errno_; }
    const std::filesystem::path& path() const { return path_; }

    Status write(std::string_view bytes);
    Status sync();
    Status close();
    // Closes if open and deletes the file.
    void discard();
    // From now on the file stays when this object goes.
    void keep() { keep_ = true; }

private:
    int fd_ = -1;
    std::filesystem::path path_;
    bool created_ = false;
    bool keep_ = false;
    int create_errno_ = 0;
};

// Opens a file for reading once and never through a link; a FIFO swapped in does not
// block the open. -1 with errno on failure.
int open_plain(const std::filesystem::path& path);

// Copies an open source into `target` (already created), feeding every byte to `digest`,
// then syncs and closes it. Returns the number of bytes copied.
Result<std::uint64_t> copy_into(int source_fd, NewFile& target, crypto::Sha256& digest);

// A folder only this process uses, in the system's temporary folder; removed with its
// content when the object goes.
class PrivateFolder {
public:
    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // `prefix` starts the folder's name ("vantrel-release-").
    Status create(std::string_view prefix);
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace vantrel::downloads
