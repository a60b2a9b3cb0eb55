/*
 * Applies the activity view rules over a ViewHost, checking its state before calling its
 * primitives. push_message builds the script that carries events to the page. A push validates the
 * events before it looks for a view.
 */
#include "activity/view.h"

#include "activity/event_store.h"

namespace vantrel::activity {

Result<std::string> push_message(const Json& events) {
    if (!events.is_array()) return error(std::string(kNotAnArray));
    if (events.size() > kMaxEvents) return error(std::string(kPushTooManyEvents));
    return "window.postMessage({source:'corvella-activity-tracker',events:" +
           events.dump(-1, ' ', false, Json::error_handler_t::replace) + ",activeTab:null}, window.location.origin);";
}

Status create_view(ViewHost& host, const Bounds& bounds, bool visible) {
    // An existing view also takes the requested visibility.
    if (host.has_view()) return set_view_bounds(host, bounds, visible);  // a second create only moves it
    if (!host.has_main_window()) return error(std::string(kMainWindowUnavailable));
    TRY(host.create_view(bounds));
    // The host creates the view shown, so a hidden request needs a second call; if that call
    // fails, its error is returned while the view already exists.
    if (!visible) return host.set_view_visible(false);
    return {};
}

Status set_view_bounds(ViewHost& host, const Bounds& bounds, bool visible) {
    if (!host.has_view()) return error(std::string(kViewUnavailable));
    TRY(host.set_view_bounds(bounds));
    return host.set_view_visible(visible);
}

Status set_view_visible(ViewHost& host, bool visible) {
    if (!host.has_view()) return error(std::string(kViewUnavailable));
    return host.set_view_visible(visible);
}

Status push_events(ViewHost& host, const Json& events) {
    auto script = push_message(events);
    TRY(script);
    if (!host.has_view()) return error(std::string(kViewUnavailable));
    return host.evaluate(*script);
}

}  // namespace vantrel::activity
