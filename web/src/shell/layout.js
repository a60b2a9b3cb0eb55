// Customisable button layout: movable buttons in the top strip, the sidebar or hidden.

export const LAYOUT_KEY = "cvUiCustomLayoutV1";
export const MOVABLE_BUTTONS = [
  ["cmdBtn", "top"], ["topOpenBrowser", "top"], ["topOpenTasks", "top"], ["topOpenGraph", "top"], ["topOpenStats", "top"],
  ["topOpenHabits", "top"], ["topOpenRSS", "top"], ["pomodoroBtn", "top"], ["ambientBtn", "top"], ["importBtn", "top"],
  ["openAppStudioSide", "side"], ["openCalls", "side"], ["openFriends", "side"], ["openActivityTracker", "side"], ["openTools", "side"],
  ["openRevisionSide", "side"], ["openCalendarSide", "side"], ["openTrash", "side"], ["openInfoSide", "side"], ["openSettings", "side"],
  ["accountStatus", "side"],
];
const ZONES = new Set(["top", "side", "hidden"]);

export function readLayout(text) {
  try {
    const value = JSON.parse(text || "null");
    return value && typeof value === "object" && value.items && typeof value.items === "object" ? value : { items: {} };
  } catch {
    return { items: {} };
  }
}

/** { top: [ids], side: [ids], hidden: [ids] } in display order. */
export function computeZones(layout) {
  const zones = { top: [], side: [], hidden: [] };
  const placed = MOVABLE_BUTTONS.map(([id, zone], index) => {
    const item = layout?.items?.[id];
    const z = item && ZONES.has(item.zone) ? item.zone : zone;
    const order = item && Number.isFinite(Number(item.order)) ? Number(item.order) : index;
    return { id, zone: z, order, index };
  });
  placed.sort((a, b) => a.order - b.order || a.index - b.index);
  for (const p of placed) zones[p.zone].push(p.id);
  return zones;
}

/** Layout after moving one button to a zone at a position. */
export function moveButton(layout, id, zone, position) {
  const zones = computeZones(layout);
  for (const list of Object.values(zones)) {
    const at = list.indexOf(id);
    if (at >= 0) list.splice(at, 1);
  }
  const target = zones[zone] || zones.top;
  target.splice(Math.max(0, Math.min(target.length, position ?? target.length)), 0, id);
  const items = {};
  for (const [z, list] of Object.entries(zones)) list.forEach((bid, order) => (items[bid] = { zone: z, order }));
  return { items };
}
