#pragma once
// Site permissions enforced by the native side. The in-page guard can be bypassed by the
// page itself (a fresh frame's navigator, or calling before the guard runs), so the
// switches last applied to a tab also decide the engine's own feature requests: a feature
// whose switch is off is refused, one whose switch is on is put to the user. Nothing is
// stored; a tab whose switches have not arrived yet counts as all features off.
#include <optional>
#include <string>
#include <string_view>

#include "shell/args.h"

namespace vantrel::browser {

// What a page asks the engine for.
enum class PageFeature {
    Camera,
    Microphone,
    CameraAndMicrophone,
    Location,
    Notifications,
    Other,  // screen capture, pointer lock and anything else no switch covers
};

enum class FeatureAnswer { Refuse, AskUser };

FeatureAnswer feature_answer(const std::optional<SitePermissions>& switches, PageFeature feature);

// The question of the native prompt, naming the origin that asks.
std::string feature_question(std::string_view origin, PageFeature feature);

// The page's clipboard settings for the clipboard switch: script access to the clipboard
// and pasting from it, both on or both off.
struct ClipboardAccess {
    bool access = false;
    bool paste = false;
};
ClipboardAccess clipboard_access(const SitePermissions& switches);

}  // namespace vantrel::browser
