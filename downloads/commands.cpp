#include "downloads/commands.h"

#include "downloads/assessment.h"
#include "downloads/release.h"
#include "platform/process/process.h"
#include "platform/text/text.h"
#include "shell/clock.h"
#include "shell/data_folders.h"

namespace vantrel::downloads {

namespace {

DownloadSettings settings_of(const Backends& b) {
    DownloadSettings s;
    s.client = b.client.get();
    s.folder = b.quarantine_folder();
    s.now = b.now;
    s.read_timeout = b.read_timeout;
    s.managed_timeout = b.managed_timeout;
    s.pause_poll = b.pause_poll;
    return s;
}

}  // namespace

void register_commands(Dispatcher& dispatcher, EventSink& events, Backends backends) {
    auto b = std::make_shared<Backends>(std::move(backends));
    if (!b->now) b->now = [] { return now_ms(); };
    if (b->manager == nullptr) b->manager = &download_manager();
    EventSink* sink = &events;

    dispatcher.add("assess_download_url", [](const Args& args) -> Reply {
        return to_json(assess(args.string("input")));
    });
    dispatcher.add("security_profile", [](const Args&) -> Reply { return security_profile(); });
    dispatcher.add(
        "quarantine_download",
        [b](const Args& args) -> Reply {
            auto r = quarantine_download(args.string("input"), settings_of(*b), *b->scanner);
            if (!r) return error(r.error());
            return to_json(*r);
        },
        Placement::Serial);
    dispatcher.add("browser_start_managed_download", [b, sink](const Args& args) -> Reply {
        auto r = start_managed_download(args.string("id"), args.string("input"), settings_of(*b), *sink, *b->manager);
        if (!r) return error(r.error());
        return to_json(*r);
    });
    dispatcher.add("browser_control_managed_download", [b](const Args& args) -> Reply {
        auto ok = control_managed_download(args.string("id"), args.string("action"), *b->manager);
        if (!ok) return error(ok.error());
        return Json(nullptr);
    });
    dispatcher.add(
        "scan_local_file",
        [b](const Args& args) -> Reply {
            return to_json(scan_file(std::filesystem::path(text::trim_white_space(args.string("path"))), *b->scanner));
        },
        Placement::Serial);
    dispatcher.add(
        "release_quarantined_file",
        [b](const Args& args) -> Reply {
            auto r = release_quarantined_file(args.string("path"), args.string("destinationDir"), b->quarantine_folder(),
                                              *b->scanner);
            if (!r) return error(r.error());
            return to_json(*r);
        },
        Placement::Serial);
}

void install_commands(Dispatcher& dispatcher, EventSink& events) {
    Backends b;
    b.client = std::shared_ptr<http::Client>(http::make_curl_client());
    b.scanner = std::make_shared<ClamAvScanner>(ClamAvSettings{}, process::posix_processes());
    b.quarantine_folder = [] { return folders::quarantine_folder(folders::process_env, folders::process_temp_dir()); };
    register_commands(dispatcher, events, std::move(b));
}

}  // namespace vantrel::downloads
