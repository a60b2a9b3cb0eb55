#include "updates/commands.h"

#include "updates/download.h"

namespace vantrel::updates {

void install_update_commands(Dispatcher& dispatcher, UpdateServices s) {
    dispatcher.add("download_official_update", [s](const Args& args) -> Reply {
        auto client = s.make_client();
        if (!client) return error("The HTTP client could not be created.");
        const DownloadSettings settings{s.download_host, s.folder(), s.verified};
        auto progress = [events = s.events](const Json& payload) {
            if (events) events->send("native-update-progress", payload);
        };
        auto done = download_official_update(*client, settings, progress, args.string("downloadUrl"),
                                             args.string("latestVersion"), args.nullable_string("expectedSha256"));
        if (!done) return Error{done.error()};
        return done->to_json();
    });
    dispatcher.add(
        "restart_into_update",
        [s](const Args& args) -> Reply {
            auto restarted = restart_into_update(*s.restart, *s.verified, s.folder(), args.string("installerPath"));
            if (!restarted) return Error{restarted.error()};
            return restarted->to_json();
        },
        Placement::Serial);
}

}  // namespace vantrel::updates
