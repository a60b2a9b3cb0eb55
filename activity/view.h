#pragma once
// The activity view: one child webview of the main window, labelled "activity_vantrel",
// showing the tracker page of the app's own assets. It is created on first demand, then
// only moved, shown and hidden; it is never destroyed while the program runs. Events reach
// the page only as a window message evaluated in it.
//
// The rules live here over a small host interface; app/activity_view.cpp is the
// host on the real window, and tests use a fake.
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/args.h"

namespace vantrel::activity {

inline constexpr std::string_view kViewLabel = "activity_vantrel";
// Relative to the app origin.
inline constexpr std::string_view kTrackerPage = "activity-tracker/vantrel/index.html";

inline constexpr std::string_view kMainWindowUnavailable = "Main Corvella window unavailable.";
inline constexpr std::string_view kViewUnavailable = "Activity view unavailable.";
inline constexpr std::string_view kPushTooManyEvents = "Activity event limit exceeded.";

class ViewHost {
public:
    virtual ~ViewHost() = default;
    virtual bool has_view() const = 0;
    virtual bool has_main_window() const = 0;
    // Creates the view on the main window at these bounds, loading the tracker page, shown.
    virtual Status create_view(const Bounds& bounds) = 0;
    virtual Status set_view_bounds(const Bounds& bounds) = 0;
    virtual Status set_view_visible(bool visible) = 0;
    virtual Status evaluate(const std::string& script) = 0;
};

// The script that hands an event list to the tracker page. Valid JavaScript for any array:
// compact JSON is an expression, and U+2028/U+2029 are allowed inside string literals.
Result<std::string> push_message(const Json& events);

Status create_view(ViewHost& host, const Bounds& bounds, bool visible);
Status set_view_bounds(ViewHost& host, const Bounds& bounds, bool visible);
Status set_view_visible(ViewHost& host, bool visible);
Status push_events(ViewHost& host, const Json& events);

}  // namespace vantrel::activity
