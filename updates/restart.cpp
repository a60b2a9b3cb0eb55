/*
 * restart_into_update checks the installer in stages before anything runs. The canonical path must
 * lie inside the canonical updates folder, end in exe or msi, and have a recorded digest equal to
 * a fresh SHA-256 of the file. Only then does it ask the platform whether installing is possible.
 * It then copies the running executable into the folder under a clock-based name, starts that copy
 * with helper_command and requests exit. Any failed step returns an error before later steps, so
 * nothing is started or closed.
 */
#include "updates/restart.h"

#include "platform/crypto/sha256.h"
#include "platform/text/text.h"
#include "updates/download.h"
#include "updates/helper.h"

namespace vantrel::updates {
namespace fs = std::filesystem;

Json UpdateRestart::to_json() const {
    Json j = Json::object();
    j["installer_path"] = installer_path;
    j["relaunch_path"] = relaunch_path;
    j["started"] = started;
    return j;
}

// Comparison is component by component, unlike a string prefix: folder "/u/updates" contains
// "/u/updates/a.exe" but not "/u/updates-old/a.exe". A remaining non-empty component is required,
// so the folder itself is not inside.
bool is_inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty() && std::next(f) == folder.end()) break;  // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return p != path.end() && !p->empty();
}

Result<UpdateRestart> restart_into_update(RestartPlatform& platform, const Clock& clock,
                                          const VerifiedInstallers& verified, const fs::path& updates_folder,
                                          std::string_view installer_path) {
    std::error_code ec;
    // canonical needs the folder to exist, hence it is created first.
    fs::create_directories(updates_folder, ec);
    if (ec) return error(ec.message());
    const fs::path folder = fs::canonical(updates_folder, ec);
    if (ec) return error(ec.message());
    // A NUL would cut the path short where the system reads it: such a path names no file.
    if (installer_path.find('\0') != std::string_view::npos)
        return error(std::make_error_code(std::errc::no_such_file_or_directory).message());
    // canonical resolves ".." and links and fails for a missing file, so a nonexistent installer
    // is refused here.
    const fs::path installer = fs::canonical(fs::path(text::trim_white_space(installer_path)), ec);
    if (ec) return error(ec.message());
    if (!is_inside(installer, folder)) return error(std::string(kOutsideUpdates));
    const std::string extension = file_extension(installer.filename().string());
    if (extension != "exe" && extension != "msi") return error(std::string(kNotAnInstaller));

    // Downloaded code runs only as it was verified.
    const auto recorded = verified.digest_of(installer);
    if (!recorded) return error(std::string(kNotVerified));
    // The file is hashed again, so a file changed after verification no longer matches its
    // recorded digest.
    auto digest = crypto::sha256_file_hex(installer);
    TRY(digest);
    if (*digest != *recorded) return error(std::string(kChecksumMismatch));

    TRY(platform.can_install());
    auto exe = platform.executable_path();
    TRY(exe);
    // The name carries the clock's milliseconds; overwrite_existing lets a copy made in the same
    // millisecond replace its predecessor.
    const fs::path helper = folder / (std::string(kHelperPrefix) + std::to_string(clock.now_ms()) + ".exe");
    fs::copy_file(*exe, helper, fs::copy_options::overwrite_existing, ec);
    if (ec) return error(ec.message());
    const std::string shown_installer = display_path(installer.string());
    const std::string app = exe->string();
    // Exit is requested only after the helper started, and the helper gets this pid so it waits
    // for this process to end.
    TRY(platform.start_detached(helper_command(helper.string(), shown_installer, platform.current_pid(), app)));
    platform.request_exit();
    return UpdateRestart{shown_installer, app, true};
}

}  // namespace vantrel::updates
