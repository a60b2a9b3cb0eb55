/*
 * Registers the two update commands. Both handlers share one heap copy of UpdatesDeps, so its
 * references and folder function stay available as long as the dispatcher keeps the handlers.
 */
#include "updates/commands.h"

#include "updates/download.h"

namespace vantrel::updates {

void register_updates_commands(Dispatcher& dispatcher, UpdatesDeps deps) {
    // Each handler copies only the shared pointer, never the deps themselves.
    auto s = std::make_shared<const UpdatesDeps>(std::move(deps));
    dispatcher.add("download_official_update", [s](const Args& args) -> Reply {
        // folder() is called on each download, and the verified record is passed by address for
        // the download to fill in.
        const DownloadSettings settings{s->download_host, s->folder(), &s->verified};
        // Each progress payload goes out as a "native-update-progress" event.
        auto progress = [&events = s->events](const Json& payload) { events.send("native-update-progress", payload); };
        auto done = download_official_update(s->http, settings, progress, args.string("downloadUrl"),
                                             args.string("latestVersion"), args.nullable_string("expectedSha256"));
        TRY(done);
        return done->to_json();
    });
    dispatcher.add(
        "restart_into_update",
        [s](const Args& args) -> Reply {
            auto restarted =
                restart_into_update(s->restart, s->clock, s->verified, s->folder(), args.string("installerPath"));
            TRY(restarted);
            return restarted->to_json();
        },
        Placement::Serial);
}

}  // namespace vantrel::updates
