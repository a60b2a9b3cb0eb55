/*
 * Creates a uniquely named directory under the system temporary directory when constructed and
 * deletes it recursively when destroyed. write() places files inside it, and path() exposes the
 * resolved location.
 */
#pragma once
// A private folder for one test, removed with everything in it when the test ends.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vantrel::downloads {

class TempFolder {
public:
    TempFolder() {
        // mkdtemp replaces the trailing XXXXXX in place, so the pattern must be a writable buffer,
        // and after success it holds the created name.
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-dl-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        // canonical resolves any symbolic links in the temporary directory's path, so path() is
        // the directory's real location.
        path_ = std::filesystem::canonical(pattern);
    }
    ~TempFolder() {
        std::error_code ec;
        // Owner permissions are restored first so remove_all can descend into folders a test made
        // unreadable. Errors go to ec, so the destructor never throws.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Creates any missing parent folders named in name and replaces an existing file's contents.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const {
        const auto p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return p;
    }

private:
    std::filesystem::path path_;
};

}  // namespace vantrel::downloads
