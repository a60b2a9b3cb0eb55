/*
 * Maps a tab's switches to native answers: whether an engine feature request is refused or put to
 * the user, the prompt's wording, and the page's clipboard settings.
 */
#include "browser/site_permissions.h"

namespace vantrel::browser {

FeatureAnswer feature_answer(const std::optional<SitePermissions>& switches, PageFeature feature) {
    if (!switches) return FeatureAnswer::Refuse;
    const SitePermissions& on = *switches;
    bool allowed = false;
    switch (feature) {
        case PageFeature::Camera: allowed = on.camera; break;
        case PageFeature::Microphone: allowed = on.microphone; break;
        // A combined request is put to the user only when both switches are on; if either is off,
        // the whole request is refused.
        case PageFeature::CameraAndMicrophone: allowed = on.camera && on.microphone; break;
        case PageFeature::Location: allowed = on.location; break;
        case PageFeature::Notifications: allowed = on.notifications; break;
        case PageFeature::Other: allowed = false; break;
    }
    // An on switch never grants anything by itself; it only lets the question reach the user.
    return allowed ? FeatureAnswer::AskUser : FeatureAnswer::Refuse;
}

std::string feature_question(std::string_view origin, PageFeature feature) {
    std::string_view what = "this feature";
    switch (feature) {
        case PageFeature::Camera: what = "your camera"; break;
        case PageFeature::Microphone: what = "your microphone"; break;
        case PageFeature::CameraAndMicrophone: what = "your camera and microphone"; break;
        case PageFeature::Location: what = "your location"; break;
        case PageFeature::Notifications: what = "notifications"; break;
        case PageFeature::Other: break;
    }
    return "Allow " + std::string(origin) + " to use " + std::string(what) + "?";
}

ClipboardAccess clipboard_access(const SitePermissions& switches) {
    return ClipboardAccess{switches.clipboard, switches.clipboard};
}

}  // namespace vantrel::browser
