// Customisable button layout: movable buttons in the top strip, the sidebar or hidden.
import { absentButtons } from "./absent-features.js";
import { SHELL_STRINGS } from "./shell-strings.js";

export const LAYOUT_KEY = "cvUiCustomLayoutV1";
export const MOVABLE_BUTTONS = [
  ["cmdBtn", "top"], ["topOpenBrowser", "top"], ["topOpenTasks", "top"], ["topOpenGraph", "top"], ["topOpenStats", "top"],
  ["topOpenHabits", "top"], ["topOpenRSS", "top"], ["pomodoroBtn", "top"], ["ambientBtn", "top"], ["importBtn", "top"],
  ["openDesignStudioSide", "side"], ["openAppStudioSide", "side"], ["openCalls", "side"], ["openFriends", "side"], ["openActivityTracker", "side"], ["openTools", "side"],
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

/** CV.applyButtonLayout and the layout editor (CV.openLayoutEditor). */
export function installButtonLayout(ctx) {
  const { CV, h, $ } = ctx;
  const s = ctx.strings(SHELL_STRINGS);
  const current = () => readLayout(ctx.storage.readText(LAYOUT_KEY));

  CV.applyButtonLayout = function applyButtonLayout() {
    const zones = computeZones(current());
    const top = $("top-nav-tools");
    const side = $("side-foot");
    if (!top || !side) return zones;
    for (const id of zones.top) if ($(id)) top.append($(id));
    for (const id of zones.side) if ($(id)) side.append($(id));
    for (const id of MOVABLE_BUTTONS.map(([bid]) => bid)) $(id)?.classList.toggle("hidden", zones.hidden.includes(id));
    const ai = $("aiToggle");
    if (ai) top.append(ai);
    return zones;
  };

  CV.openLayoutEditor = function openLayoutEditor() {
    const zones = computeZones(current());
    const body = h("div", { className: "layout-editor" });
    const place = (id, zone, position) => {
      ctx.storage.writeJson(LAYOUT_KEY, moveButton(current(), id, zone, position));
      CV.applyButtonLayout();
      CV.openLayoutEditor();
    };
    const names = { top: s("zoneTop"), side: s("zoneSide"), hidden: s("zoneHidden") };
    // Buttons of features this version does not have are not offered for placing.
    const absent = absentButtons();
    for (const [zone, all] of Object.entries(zones)) {
      const ids = all.filter((id) => !absent.has(id));
      // Rows can be dragged onto another row (placed before it) or onto a zone; the buttons do the same without a pointer.
      const section = h("section", { className: "layout-zone", dataset: { zone } }, h("h3", { text: names[zone] }), ...ids.map((id, index) => h("div", {
        className: "layout-row",
        draggable: true,
        dataset: { id, index: String(index) },
        on: {
          dragstart: (e) => e.dataTransfer.setData("text/plain", id),
          dragover: (e) => e.preventDefault(),
          drop: (e) => {
            e.preventDefault();
            e.stopPropagation();
            const moved = e.dataTransfer.getData("text/plain");
            if (moved && moved !== id) place(moved, zone, index);
          },
        },
      },
      h("span", { className: "drag-grip", text: "⠿", attrs: { "aria-hidden": "true" } }),
      h("span", { text: $(id)?.getAttribute("title") || $(id)?.textContent?.trim() || id }),
      ...["top", "side", "hidden"].filter((z) => z !== zone).map((z) => h("button", { className: "btn small", text: `→ ${names[z]}`, on: { click: () => place(id, z) } })))));
      section.addEventListener("dragover", (e) => e.preventDefault());
      section.addEventListener("drop", (e) => {
        e.preventDefault();
        const moved = e.dataTransfer.getData("text/plain");
        if (moved) place(moved, zone);
      });
      body.append(section);
    }
    body.append(h("button", { className: "btn", text: s("reset"), on: { click: () => { ctx.storage.remove(LAYOUT_KEY); CV.applyButtonLayout(); CV.openLayoutEditor(); } } }));
    CV.openToolPage(s("layoutTitle"), s("layoutSub"), body, { noRoute: true });
  };
}
