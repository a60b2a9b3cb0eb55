/*
 * Wraps POSIX calls for the quarantine's file work. NewFile owns a descriptor from an exclusive
 * create and unlinks that file when destroyed, unless keep() was called. copy_into streams an open
 * source into such a file while hashing it, then syncs and closes the target. PrivateFolder makes
 * a folder with mkdtemp and removes it, with everything in it, when the object goes. Errors are
 * returned as the system's text for errno.
 */
#include "downloads/file_io.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

namespace vantrel::downloads {

std::string system_text(int error_number) { return std::error_code(error_number, std::system_category()).message(); }

// A kept file is only closed. Otherwise discard closes it and unlinks it, but only when create
// succeeded, so a failed create never removes a file of that name that this object did not make.
NewFile::~NewFile() {
    if (!keep_) discard();
    else if (fd_ >= 0) ::close(fd_);
}

Status NewFile::create(const std::filesystem::path& path, unsigned mode) {
    // O_CREAT with O_EXCL makes the open fail with EEXIST when anything already has that name, so
    // an existing file is never truncated or written through. O_CLOEXEC keeps the descriptor out
    // of child processes.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        create_errno_ = errno;
        return error(system_text(create_errno_));
    }
    fd_ = fd;
    path_ = path;
    created_ = true;
    return {};
}

Status NewFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return error(system_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

Status NewFile::sync() {
    if (::fsync(fd_) != 0) return error(system_text(errno));
    return {};
}

Status NewFile::close() {
    if (fd_ < 0) return {};
    const int rc = ::close(fd_);
    // The descriptor is forgotten even when close reports an error, so a later discard or the
    // destructor never closes it a second time.
    fd_ = -1;
    if (rc != 0 && errno != EINTR) return error(system_text(errno));
    return {};
}

void NewFile::discard() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (created_) {
        ::unlink(path_.c_str());
        created_ = false;
    }
}

int open_plain(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

Result<std::uint64_t> copy_into(int source_fd, NewFile& target, crypto::Sha256& digest) {
    std::array<char, 64 * 1024> buffer;
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(source_fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return error(system_text(errno));
        }
        if (n == 0) break;
        const std::string_view piece(buffer.data(), static_cast<std::size_t>(n));
        TRY(target.write(piece));
        digest.update(piece);
        total += static_cast<std::uint64_t>(n);
    }
    TRY(target.sync());
    TRY(target.close());
    return total;
}

PrivateFolder::~PrivateFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

Status PrivateFolder::create(std::string_view prefix) {
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return error(ec.message());
    std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder with owner-only access.
    // path_ is set only on success, so after a failed create the destructor removes nothing.
    if (::mkdtemp(pattern.data()) == nullptr) return error(system_text(errno));
    path_ = pattern;
    return {};
}

}  // namespace vantrel::downloads
