#include "activity/event_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <system_error>

namespace vantrel::activity {
namespace fs = std::filesystem;
namespace {

Error os_error(int err) { return Error{std::error_code(err, std::system_category()).message()}; }

// Makes a completed rename survive a power cut. Best effort: some file systems refuse it.
void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Result<std::string> stored_text(const Json& events) {
    if (!events.is_array()) return error(std::string(kNotAnArray));
    if (events.size() > kMaxEvents) return error(std::string(kStoreTooManyEvents));
    // Strings in a parsed value are valid UTF-8; replacing is only a guard against throwing.
    std::string text = events.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.size() > kMaxStoredBytes) return error(std::string(kStoreTooLarge));
    return text;
}

Status write_part_file(const fs::path& folder, std::string_view text) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return error(ec.message());
    const fs::path part = folder / kPartFile;
    int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return os_error(errno);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return os_error(err);
        }
        done += static_cast<std::size_t>(n);
    }
    // The rename must never publish a file whose bytes are not yet on the disk.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        return os_error(err);
    }
    if (::close(fd) != 0) return os_error(errno);
    return {};
}

Status commit_part_file(const fs::path& folder) {
    const fs::path part = folder / kPartFile;
    const fs::path target = folder / kEventFile;
    std::error_code ec;
    fs::rename(part, target, ec);
    if (!ec) {
        sync_folder(folder);
        return {};
    }
    // Where a rename over the old file is refused, copy over it and drop the part file.
    fs::copy_file(part, target, fs::copy_options::overwrite_existing, ec);
    if (ec) return error(ec.message());
    fs::remove(part, ec);
    if (ec) return error(ec.message());
    return {};
}

Result<std::size_t> store_events(const fs::path& folder, const Json& events) {
    auto text = stored_text(events);
    TRY(text);
    TRY(write_part_file(folder, *text));
    TRY(commit_part_file(folder));
    return events.size();
}

Result<Json> load_events(const fs::path& folder) {
    const fs::path file = folder / kEventFile;
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (ec || !fs::exists(status)) return Json::array();
    std::ifstream in(file, std::ios::binary);
    if (!in) return os_error(errno ? errno : EIO);
    // Never read more than one byte past the limit, whatever the file claims to hold.
    std::string text(kMaxStoredBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return os_error(errno ? errno : EIO);
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxStoredBytes) return error(std::string(kStoredTooLarge));
    if (json_nesting_depth(text) > kMaxJsonNesting) return error(std::string(kStoredInvalid));
    Json value;
    try {
        value = Json::parse(text);
    } catch (const Json::parse_error& e) {
        return error(e.what());
    }
    if (!value.is_array()) return error(std::string(kStoredInvalid));
    return value;
}

Status clear_events(const fs::path& folder) {
    std::error_code ec;
    fs::remove(folder / kEventFile, ec);  // false without error when it does not exist
    if (ec) return error(ec.message());
    return {};
}

}  // namespace vantrel::activity
