// Features this version does not have at all. This one list says which: the sidebar, the top bar,
// the mobile bar, the menus and the palette leave their entries out, and their routes open a short
// page saying what the feature is and that this version does not have it. A feature marked
// `whenReachable` (it lives on the vendor's web service) is shown once that service answers.
import { ABSENT_STRINGS } from "./absent-strings.js";

/**
 * { id, routes: views of the route table it owns, buttons: ids of the frame's buttons,
 *   slash: kinds or productivity tabs of the slash menu, whenReachable }
 */
export const ABSENT_FEATURES = [
  { id: "marketplace", routes: ["marketplace"], buttons: ["openMarketplace", "mobileMarket"], whenReachable: true },
  { id: "account", routes: [], buttons: ["accountStatus", "mobileAccount"], whenReachable: true },
  { id: "friends", routes: ["friends"], buttons: ["openFriends", "mobileFriends"] },
  { id: "calls", routes: ["calls"], buttons: ["openCalls"] },
  { id: "calendar", routes: ["calendar"], buttons: ["openCalendarSide"] },
  { id: "productivity", routes: [], buttons: [], slash: ["_productivity"] },
  { id: "app-studio", routes: ["app-studio"], buttons: ["openAppStudioSide"] },
  { id: "tools", routes: ["tools"], buttons: ["openTools"] },
  { id: "rss", routes: ["rss"], buttons: ["topOpenRSS"] },
  { id: "web-clipper", routes: ["web-clipper"], buttons: [] },
  { id: "templates", routes: [], buttons: [], slash: ["_template"] },
  { id: "privacy", routes: ["privacy"], buttons: [] },
  { id: "email-capture", routes: ["email-capture"], buttons: [] },
  { id: "inbox", routes: ["inbox"], buttons: [] },
  { id: "smart-collections", routes: ["smart-collections"], buttons: [] },
  { id: "goals", routes: ["goals"], buttons: [] },
  { id: "presentation", routes: ["presentation"], buttons: [] },
  { id: "second-brain", routes: ["second-brain"], buttons: [] },
  { id: "classification", routes: ["classification"], buttons: [] },
  { id: "relations", routes: ["relations"], buttons: [] },
  { id: "reader", routes: ["reader"], buttons: [] },
];

const byId = new Map(ABSENT_FEATURES.map((f) => [f.id, f]));
let reachable = false;

/** The vendor's web service answered (or stopped answering): features that live there show or hide. */
export function setVendorReachable(value) {
  reachable = Boolean(value);
}

/** True when this version does not offer the feature now. Unknown ids are features we have. */
export function isAbsent(id) {
  const feature = byId.get(id);
  if (!feature) return false;
  return !(feature.whenReachable && reachable);
}

const absentNow = () => ABSENT_FEATURES.filter((f) => isAbsent(f.id));
/** Frame buttons to leave out now. */
export const absentButtons = () => new Set(absentNow().flatMap((f) => f.buttons));
/** The absent feature that owns a route's view, or null. */
export const absentForView = (view) => absentNow().find((f) => f.routes.includes(view)) || null;
/** True when a slash-menu entry opens something this version does not have. */
export const isAbsentSlashEntry = (entry) => absentNow().some((f) => (f.slash || []).includes(entry?.kind));

/**
 * CV.applyAbsentFeatures (hides the entries), CV.openAbsentFeature(id) (the short page), ctx.isAbsent(id),
 * and the openers of the absent features' routes. Features the vendor serves appear once it answers.
 */
export function installAbsentFeatures(ctx) {
  const { CV, h, $ } = ctx;
  const s = ctx.strings(ABSENT_STRINGS);
  // Scripts loaded later carry their own copy of this module: they ask through the context.
  ctx.isAbsent = isAbsent;

  CV.applyAbsentFeatures = function applyAbsentFeatures() {
    const hidden = absentButtons();
    for (const feature of ABSENT_FEATURES) {
      for (const id of feature.buttons) {
        const el = $(id);
        if (!el) continue;
        el.classList.toggle("absent-feature", hidden.has(id));
      }
    }
  };

  CV.openAbsentFeature = function openAbsentFeature(id) {
    const body = h("div", { className: "absent-feature-page" },
      h("p", { text: s(`${id}.what`) }),
      h("p", { className: "muted", text: s("notInVersion") }));
    const feature = byId.get(id);
    return CV.openToolPage(s(`${id}.name`), "", body, { route: feature?.routes[0] || "", noRoute: !feature?.routes.length, className: "absent-feature-view" });
  };

  return {
    /** Puts the page in front of the absent routes' openers; run after every feature set its own. */
    guardRoutes() {
      for (const feature of ABSENT_FEATURES) {
        for (const view of feature.routes) {
          const real = ctx.routes.opener(view);
          // Run again after features loaded later: a route already guarded stays as it is.
          if (real?.guardsAbsent) continue;
          const guard = (route) => (isAbsent(feature.id) || !real ? CV.openAbsentFeature(feature.id) : real(route));
          guard.guardsAbsent = true;
          ctx.routes.set(view, guard);
        }
      }
    },
  };
}
