// The workspace inspector: a panel docked at the right of the main window for the workspace
// document itself. While it is docked the application is narrowed by its width and
// "corvella:inspector-layout" tells the browser panel to move its native views.
import { makerFor } from "../../shell/dom.js";
import { dockLayout, clampDockWidth, hiddenTabs, DOCK_BREAKPOINT, WIDTH_KEY } from "./geometry.js";
import { renderElements } from "./elements-view.js";
import { renderConsole } from "./console-view.js";
import { renderNetwork, renderSources, renderPerformance, renderMemory, renderApplication, renderAccessibility, renderSecurity } from "./info-views.js";
import { createPicker } from "./picker.js";

export const TABS = ["elements", "console", "network", "sources", "performance", "memory", "application", "accessibility", "security"];
export const LAYOUT_EVENT = "corvella:inspector-layout";

const RENDER = {
  elements: renderElements,
  console: renderConsole,
  network: renderNetwork,
  sources: renderSources,
  performance: renderPerformance,
  memory: renderMemory,
  application: renderApplication,
  accessibility: renderAccessibility,
  security: renderSecurity,
};

/** Copies text: the clipboard first, then a hidden text area and the copy command. */
export async function copyText(win, text) {
  try {
    await win.navigator.clipboard.writeText(text);
    return true;
  } catch {
    const doc = win.document;
    const area = doc.createElement("textarea");
    area.value = text;
    area.setAttribute("data-element-inspector", "");
    area.style.cssText = "position:fixed;left:-9999px;top:0;opacity:0";
    doc.body.append(area);
    area.select();
    let ok = false;
    try {
      ok = doc.execCommand("copy");
    } catch {
      ok = false;
    }
    area.remove();
    return ok;
  }
}

// An arrow over a dashed box, drawn as SVG: no font carries every glyph.
function pickerIcon(doc) {
  const NS = "http://www.w3.org/2000/svg";
  const svg = doc.createElementNS(NS, "svg");
  svg.setAttribute("viewBox", "0 0 16 16");
  svg.setAttribute("width", "15");
  svg.setAttribute("height", "15");
  svg.setAttribute("aria-hidden", "true");
  for (const [d, dash] of [["M2.5 10.5v-8h8", "2 1.5"], ["M7 7l2.2 7 1.3-2.8 2.8-1.3z", ""]]) {
    const path = doc.createElementNS(NS, "path");
    path.setAttribute("d", d);
    path.setAttribute("fill", dash ? "none" : "currentColor");
    path.setAttribute("stroke", "currentColor");
    path.setAttribute("stroke-width", "1.2");
    if (dash) path.setAttribute("stroke-dasharray", dash);
    svg.append(path);
  }
  return svg;
}

/** win, recorder (console and network lists), s(key, vars), storage (localStorage-like). */
export function createInspector({ win, recorder, s, storage }) {
  const doc = win.document;
  const h = makerFor(doc);
  const state = {
    active: false, frozen: false, target: null, hoverTarget: null, panelWidth: 0, resizing: false,
    activeTab: "elements", styleTab: "styles", consoleFilter: "", networkFilter: "", domNodes: [], contextTarget: null, pickWindows: [],
  };
  let panel = null;
  let content = null;
  let tabButtons = {};
  let current = null; // the drawn tab's { redraw } when it has one
  let releaseOverlay = null;
  let redrawSoon = 0;
  const unwatch = [];

  const savedWidth = () => {
    try {
      return Number(storage.getItem(WIDTH_KEY)) || 0;
    } catch {
      return 0;
    }
  };
  const saveWidth = (width) => {
    try {
      storage.setItem(WIDTH_KEY, String(Math.round(width)));
    } catch {
      /* the width is a convenience */
    }
  };

  const ctx = {
    h, s, state, win, doc, recorder,
    pendingStatus: "",
    copyText: (text) => copyText(win, text),
    select: (el) => select(el),
    refreshPane: () => draw(),
  };

  const picker = createPicker({ win, state, h, s, onPick: (el) => select(el), onChange: () => pickButton?.classList.toggle("on", state.active) });
  let pickButton = null;

  // ---------- layout ----------

  function applyLayout() {
    if (!panel) return;
    const W = win.innerWidth;
    const { docked, width } = dockLayout(W, state.panelWidth || savedWidth());
    if (docked) state.panelWidth = width;
    const root = doc.documentElement;
    panel.style.width = `${width}px`;
    panel.classList.toggle("undocked", !docked);
    root.classList.toggle("element-inspector-docked", docked);
    if (docked) root.style.setProperty("--element-inspector-dock-width", `${width}px`);
    else root.style.removeProperty("--element-inspector-dock-width");
    // Undocked, the panel covers the window, native tab views included: they stay hidden.
    if (!docked && !releaseOverlay && typeof win.CV?.holdOverlay === "function") releaseOverlay = win.CV.holdOverlay();
    if (docked && releaseOverlay) {
      releaseOverlay();
      releaseOverlay = null;
    }
    const hidden = hiddenTabs(W, width);
    panel.classList.toggle("compact", W >= DOCK_BREAKPOINT && width < 620);
    for (const [key, button] of Object.entries(tabButtons)) button.classList.toggle("hidden", hidden.includes(key));
    if (hidden.includes(state.activeTab)) showTab("elements");
    announce(true, docked ? width : 0);
  }

  const announce = (open, width) => win.dispatchEvent(new win.CustomEvent(LAYOUT_EVENT, { detail: { open, width } }));

  function startResize(e) {
    if (win.innerWidth < DOCK_BREAKPOINT || e.button !== 0) return;
    e.preventDefault();
    state.resizing = true;
    const startX = e.clientX;
    const startWidth = panel.getBoundingClientRect().width;
    const move = (ev) => {
      state.panelWidth = clampDockWidth(startWidth + (startX - ev.clientX), win.innerWidth);
      saveWidth(state.panelWidth);
      applyLayout();
    };
    const end = (ev) => {
      move(ev);
      state.resizing = false;
      win.removeEventListener("pointermove", move);
      win.removeEventListener("pointerup", end);
      win.removeEventListener("pointercancel", end);
    };
    win.addEventListener("pointermove", move);
    win.addEventListener("pointerup", end);
    win.addEventListener("pointercancel", end);
  }

  // ---------- drawing ----------

  function build() {
    tabButtons = {};
    const tabs = h("nav", { className: "ei-tabs", attrs: { role: "tablist" } });
    for (const key of TABS) {
      const button = h("button", { type: "button", className: "ei-tab", text: s(`tab_${key}`), dataset: { tab: key }, attrs: { role: "tab" }, on: { click: () => showTab(key) } });
      tabButtons[key] = button;
      tabs.append(button);
    }
    pickButton = h("button", { type: "button", className: "ei-icon ei-pick", title: s("pick"), attrs: { "aria-label": s("pick") }, on: { click: () => picker.toggle() } }, pickerIcon(doc));
    content = h("div", { className: "ei-content" });
    panel = h("aside", { id: "elementInspectorPanel", className: "element-inspector-panel", attrs: { "data-element-inspector": "", "aria-label": s("title") } },
      h("div", { className: "ei-resize", title: s("resize"), on: { pointerdown: startResize } }),
      h("div", { className: "ei-toolbar" }, pickButton, tabs,
        h("button", { type: "button", className: "ei-icon", text: "↻", title: s("refresh"), attrs: { "aria-label": s("refresh") }, on: { click: () => draw() } }),
        h("button", { type: "button", className: "ei-icon", text: "×", title: s("close"), attrs: { "aria-label": s("close") }, on: { click: () => close() } })),
      content);
  }

  function draw() {
    if (!content) return;
    while (content.firstChild) content.firstChild.remove();
    for (const [key, button] of Object.entries(tabButtons)) {
      button.classList.toggle("on", key === state.activeTab);
      button.setAttribute("aria-selected", String(key === state.activeTab));
    }
    const body = h("div", { className: `ei-body ei-body-${state.activeTab}` });
    content.append(body);
    current = RENDER[state.activeTab](body, ctx) || null;
  }

  function showTab(key) {
    state.activeTab = TABS.includes(key) ? key : "elements";
    draw();
  }

  // Recorded entries arrive at any time: the visible list is redrawn once per burst.
  const onRecord = (tab) => () => {
    if (!panel || state.activeTab !== tab || redrawSoon) return;
    redrawSoon = win.setTimeout(() => {
      redrawSoon = 0;
      if (panel && state.activeTab === tab) current?.redraw?.();
    }, 60);
  };

  // ---------- open, select, close ----------

  function open(target) {
    if (!panel) {
      build();
      doc.body.append(panel);
      unwatch.push(recorder.console.onChange(onRecord("console")), recorder.network.onChange(onRecord("network")));
      win.addEventListener("resize", applyLayout);
      unwatch.push(() => win.removeEventListener("resize", applyLayout));
    }
    applyLayout();
    if (target && target.nodeType === 1) {
      state.activeTab = "elements";
      select(target);
    } else {
      draw();
    }
    return panel;
  }

  function select(el) {
    if (!el || el.nodeType !== 1) return;
    state.target = el;
    if (!panel) open();
    if (state.activeTab !== "elements" && state.activeTab !== "accessibility") state.activeTab = "elements";
    draw();
  }

  function close() {
    if (!panel) return;
    picker.stop();
    for (const off of unwatch.splice(0)) off();
    if (redrawSoon) win.clearTimeout(redrawSoon);
    redrawSoon = 0;
    panel.remove();
    panel = null;
    content = null;
    current = null;
    tabButtons = {};
    state.panelWidth = 0;
    state.target = null;
    const root = doc.documentElement;
    root.classList.remove("element-inspector-docked");
    root.style.removeProperty("--element-inspector-dock-width");
    releaseOverlay?.();
    releaseOverlay = null;
    announce(false, 0);
  }

  const isOpen = () => Boolean(panel);
  const toggle = () => (isOpen() ? close() : open());

  return { open, close, toggle, isOpen, select, showTab, state, picker, get panel() {
    return panel;
  } };
}
