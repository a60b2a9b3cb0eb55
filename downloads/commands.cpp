/*
 * Binds the download command names to handlers on the dispatcher. Each handler reads its
 * arguments, calls the assessment, quarantine, release, scanner or folder code, and turns a failed
 * Result into a rejection through TRY. The dependencies are moved into one shared const object
 * that every capturing handler holds, so they outlive this call. Quarantine, local scans, scanner
 * status and release are registered with Placement::Serial.
 */
#include "downloads/commands.h"

#include "downloads/assessment.h"
#include "downloads/release.h"
#include "platform/text/text.h"

namespace vantrel::downloads {

namespace {

// Built again for each call, so the quarantine folder is looked up each time. The pointers refer
// into `b`, which the calling handler keeps alive.
DownloadSettings settings_of(const DownloadsDeps& b) {
    DownloadSettings s;
    s.client = &b.http;
    s.folder = b.quarantine_folder();
    s.clock = &b.clock;
    s.read_timeout = b.read_timeout;
    s.managed_timeout = b.managed_timeout;
    s.pause_poll = b.pause_poll;
    return s;
}

}  // namespace

void register_downloads_commands(Dispatcher& dispatcher, DownloadsDeps deps) {
    auto b = std::make_shared<const DownloadsDeps>(std::move(deps));
    // Points into `b->events`. It stays valid because the handler also captures `b`.
    EventSink* sink = &b->events;

    // Pure handlers capture nothing.
    dispatcher.add("assess_download_url",
                   [](const Args& args) -> Reply { return to_json(assess(args.string("input"))); });
    dispatcher.add("security_profile", [](const Args&) -> Reply { return security_profile(); });
    dispatcher.add(
        "quarantine_download",
        [b](const Args& args) -> Reply {
            auto r = quarantine_download(args.string("input"), settings_of(*b), b->scanner);
            TRY(r);
            return to_json(*r);
        },
        Placement::Serial);
    dispatcher.add("browser_start_managed_download", [b, sink](const Args& args) -> Reply {
        // Uses the default placement, unlike the quarantine command, while sharing the same
        // settings.
        auto r = start_managed_download(args.string("id"), args.string("input"), settings_of(*b), *sink, b->manager);
        TRY(r);
        return to_json(*r);
    });
    dispatcher.add("browser_control_managed_download", [b](const Args& args) -> Reply {
        auto ok = control_managed_download(args.string("id"), args.string("action"), b->manager);
        TRY(ok);
        return Json(nullptr);
    });
    dispatcher.add(
        "scan_local_file",
        [b](const Args& args) -> Reply {
            return to_json(scan_file(std::filesystem::path(text::trim_white_space(args.string("path"))), b->scanner));
        },
        Placement::Serial);
    // Runs the scanner's daemon probe (up to a few seconds): kept off the UI thread.
    dispatcher.add(
        "scanner_status", [b](const Args&) -> Reply { return to_json(b->scanner.status()); }, Placement::Serial);
    dispatcher.add("default_download_folder", [b](const Args&) -> Reply {
        // The folder service is optional. Every folder command refuses with kFoldersUnavailable
        // when it is absent.
        if (!b->folders) return error(std::string(kFoldersUnavailable));
        return Json(text::to_valid_utf8(b->folders->downloads_folder()));
    });
    // A modal chooser: runs on the user-interface thread, where the dialog lives.
    dispatcher.add("choose_folder", [b](const Args& args) -> Reply {
        if (!b->folders) return error(std::string(kFoldersUnavailable));
        auto chosen = b->folders->choose_folder(args.string("title"), args.string("start"));
        TRY(chosen);
        // A cancelled chooser yields an empty optional, which is replied as null instead of an
        // error.
        return *chosen ? Json(text::to_valid_utf8(**chosen)) : Json(nullptr);
    });
    dispatcher.add("open_folder", [b](const Args& args) -> Reply {
        if (!b->folders) return error(std::string(kFoldersUnavailable));
        std::error_code ec;
        // canonical fails for a path that does not exist. A path that exists but is not a
        // directory fails the second check, and both cases give kFolderMissing.
        const auto folder =
            std::filesystem::canonical(std::filesystem::path(text::trim_white_space(args.string("path"))), ec);
        if (ec || !std::filesystem::is_directory(folder, ec)) return error(std::string(kFolderMissing));
        TRY(b->folders->open_folder(folder));
        return Json(nullptr);
    });
    dispatcher.add(
        "release_quarantined_file",
        [b](const Args& args) -> Reply {
            // The release is given the quarantine folder alongside the file's path and the
            // destination.
            auto r = release_quarantined_file(args.string("path"), args.string("destinationDir"),
                                              b->quarantine_folder(), b->scanner);
            TRY(r);
            return to_json(*r);
        },
        Placement::Serial);
}

}  // namespace vantrel::downloads
