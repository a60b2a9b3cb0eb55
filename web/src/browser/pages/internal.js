// What every internal page shares: the navigation bar between the pages (the current one marked;
// choosing another turns the current tab into it) and the header with its icon, kicker, title,
// description and count.
import { h } from "../../shell/dom.js";
import * as S from "../state.js";

const NAV = [["history", "navHistory", "🕘"], ["downloads", "navDownloads", "⬇"], ["music", "navMusic", "♫"], ["extensions", "navExtensions", "🧩"], ["settings", "navSettings", "⚙"]];

export function installInternalFrame(p, t) {
  /** Turns the active tab into an internal page (a history entry is pushed). */
  function goInternal(type) {
    const tab = S.pushEntry(p.tabs.active(), { type }, p.now());
    p.tabs.replace(tab);
    p.tabs.save();
    p.activate(tab.id);
  }

  function internalNav(current) {
    return h("nav", { className: "browser-internal-nav", attrs: { "aria-label": t("navLabel") } },
      ...NAV.map(([type, key, icon]) => h("button", {
        className: `browser-internal-link${type === current ? " current" : ""}`,
        type: "button",
        text: `${icon} ${t(key)}`,
        attrs: type === current ? { "aria-current": "page" } : {},
        dataset: { page: type },
        on: { click: () => type !== current && goInternal(type) },
      })));
  }

  /** The header of an internal page. */
  function internalHeader({ icon, kicker, title, intro, count, countLabel }) {
    return h("header", { className: "browser-internal-head" },
      h("span", { className: "browser-internal-icon", text: icon, attrs: { "aria-hidden": "true" } }),
      h("div", { className: "browser-internal-heading" },
        h("div", { className: "tool-kicker", text: kicker }),
        h("h2", { text: title }),
        intro ? h("p", { className: "muted", text: intro }) : null),
      count === undefined ? null : h("div", { className: "browser-internal-count" }, h("strong", { text: String(count) }), h("span", { text: countLabel })));
  }

  /** Draws an internal page into the stage: navigation, then the page. */
  function drawInternal(type, page) {
    p.setStatus(p.s(`title_${type}`));
    p.els.stage.append(internalNav(type), page);
  }

  /**
   * Shows a popover under `anchor` (its right edge aligned with `align` "right"). It holds the
   * native views hidden and closes on Escape or the first press outside it; answers `close`.
   */
  function showPopover(pop, anchor, { align = "left", onClose } = {}) {
    const release = p.acquire();
    let open = true;
    const outside = (e) => {
      if (!pop.contains(e.target)) close();
    };
    const keys = (e) => {
      if (e.key === "Escape") close();
    };
    function close() {
      if (!open) return;
      open = false;
      pop.remove();
      p.doc.removeEventListener("pointerdown", outside, true);
      p.doc.removeEventListener("keydown", keys, true);
      onClose?.();
      release();
    }
    const r = anchor ? anchor.getBoundingClientRect() : { bottom: 96, left: p.win.innerWidth - 300, right: p.win.innerWidth - 8 };
    const left = align === "right" ? r.right - 280 : r.left;
    pop.style.top = `${Math.round(r.bottom + 6)}px`;
    pop.style.left = `${Math.max(8, Math.round(Math.min(left, p.win.innerWidth - 296)))}px`;
    p.doc.body.append(pop);
    // The press that opened the popover is over; the next press outside closes it.
    p.win.setTimeout(() => {
      if (!open) return;
      p.doc.addEventListener("pointerdown", outside, true);
      p.doc.addEventListener("keydown", keys, true);
    }, 0);
    return close;
  }

  Object.assign(p, { goInternal, internalNav, internalHeader, drawInternal, showPopover });
}
