// A page's alert, confirm and prompt boxes. The native side answers them at once without a
// window (alert dismissed, confirm "Cancel", prompt nothing), so a page can never stop the
// program; the panel shows the box afterwards, as text, in a bar of its foot that no native
// view covers, for the tab that asked. From a page's second box on, the bar offers to stop
// showing that page's boxes; the tab's next page (its boxes numbered from 1 again) shows
// them again.
import { h, clear } from "../shell/dom.js";
import { createStrings } from "../shell/i18n.js";
import { STRINGS } from "./page-dialogs-strings.js";

const KINDS = new Set(["alert", "confirm", "prompt"]);
export const MAX_DIALOG_CHARS = 1000;

/** The box an event describes, or null for anything malformed. */
export function readDialog(payload) {
  const p = payload && typeof payload === "object" ? payload : {};
  if (typeof p.tab_id !== "string" || !p.tab_id || !KINDS.has(p.kind)) return null;
  if (!Number.isInteger(p.number) || p.number < 1) return null;
  const message = [...String(p.message ?? "")].slice(0, MAX_DIALOG_CHARS).join("");
  return { tabId: p.tab_id, kind: p.kind, message, number: p.number };
}

/**
 * Per tab: `{ shown: { kind, message, number } | null, stopped }`. Returns the next map; the
 * given one is not changed.
 */
export function receiveDialog(entries, dialog) {
  const next = new Map(entries);
  const before = entries.get(dialog.tabId);
  // Number 1 starts a page: whatever was stopped was another page's.
  const stopped = dialog.number > 1 && Boolean(before?.stopped);
  next.set(dialog.tabId, { shown: stopped ? null : { kind: dialog.kind, message: dialog.message, number: dialog.number }, stopped });
  return next;
}

export function dismissDialog(entries, tabId, { stop = false } = {}) {
  const before = entries.get(tabId);
  if (!before) return entries;
  const next = new Map(entries);
  next.set(tabId, { shown: null, stopped: before.stopped || stop });
  return next;
}

export function installPageDialogs(p) {
  const s = createStrings(STRINGS, () => p.CV.currentLang());
  let entries = new Map();
  let bar = null;

  function ensureBar() {
    if (bar?.isConnected || !p.els) return bar;
    const foot = p.els.root.querySelector(".browser-foot");
    if (!foot) return null;
    bar = h("div", { id: "browserPageDialog", className: "browser-page-dialog hidden", attrs: { role: "alert" } });
    foot.prepend(bar);
    return bar;
  }

  function render() {
    const el = ensureBar();
    if (!el) return;
    const entry = entries.get(p.tabs.activeId);
    const shown = entry?.shown;
    clear(el);
    el.classList.toggle("hidden", !shown);
    if (!shown) return;
    const tabId = p.tabs.activeId;
    el.append(
      h("span", { className: "browser-page-dialog-label", text: s(shown.kind) }),
      h("span", { className: "browser-page-dialog-text", text: shown.message, title: shown.message }),
      h("button", { className: "btn", type: "button", text: s("dismiss"), on: { click: () => update(dismissDialog(entries, tabId)) } }),
    );
    if (shown.number >= 2) {
      el.append(h("button", { className: "btn browser-page-dialog-stop", type: "button", text: s("stop"), on: {
        click: () => {
          update(dismissDialog(entries, tabId, { stop: true }));
          p.setStatus(s("stopped"));
        },
      } }));
    }
  }

  function update(next) {
    entries = next;
    render();
  }

  function onPageDialog(payload) {
    const dialog = readDialog(payload);
    if (!dialog || !p.tabs.find(dialog.tabId)) return;
    update(receiveDialog(entries, dialog));
  }

  // Closed tabs leave; switching tabs shows the other tab's box.
  p.tabs.onChange(() => {
    let changed = false;
    for (const id of entries.keys()) {
      if (!p.tabs.find(id)) {
        entries.delete(id);
        changed = true;
      }
    }
    if (changed || bar) render();
  });

  Object.assign(p, { onPageDialog });
}
