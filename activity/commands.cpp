/*
 * Registers the activity store and view functions as named dispatcher commands and turns each
 * Status or Result into a reply. A store replies with its count, a load with the array, and every
 * other success with JSON null.
 */
#include "activity/commands.h"

#include "activity/event_store.h"

namespace vantrel::activity {
namespace {

// The five commands that return only a Status share this, so each success shows up as a null
// result.
Reply null_or_error(const Status& s) {
    TRY(s);
    return Json();
}

}  // namespace

void register_activity_commands(Dispatcher& dispatcher, ActivityDeps deps) {
    // deps is a by-value parameter that ends when registration returns. The folder function is
    // therefore copied into each lambda, and the host is captured through a reference to the
    // object itself rather than through deps.
    const auto folder = deps.folder;
    ViewHost& host = deps.view;
    dispatcher.add(
        "activity_store_events",
        [folder](const Args& args) -> Reply {
            auto stored = store_events(folder(), args.value("events"));
            TRY(stored);
            // The reply is the count stored; for example, two events give the reply 2.
            return Json(*stored);
        },
        Placement::Serial);
    dispatcher.add(
        "activity_load_events",
        [folder](const Args&) -> Reply {
            auto events = load_events(folder());
            TRY(events);
            return std::move(*events);
        },
        Placement::Serial);
    dispatcher.add(
        "activity_clear_events", [folder](const Args&) -> Reply { return null_or_error(clear_events(folder())); },
        Placement::Serial);
    dispatcher.add("activity_create_view", [&host](const Args& args) -> Reply {
        return null_or_error(create_view(host, args.bounds("bounds"), args.boolean("visible")));
    });
    dispatcher.add("activity_set_view_bounds", [&host](const Args& args) -> Reply {
        return null_or_error(set_view_bounds(host, args.bounds("bounds"), args.boolean("visible")));
    });
    dispatcher.add("activity_set_view_visible", [&host](const Args& args) -> Reply {
        return null_or_error(set_view_visible(host, args.boolean("visible")));
    });
    dispatcher.add("activity_push_events", [&host](const Args& args) -> Reply {
        return null_or_error(push_events(host, args.value("events")));
    });
}

}  // namespace vantrel::activity
