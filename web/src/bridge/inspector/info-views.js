// The Network, Sources, Performance, Memory, Application, Accessibility and Security tabs.
import { formatBytes } from "../update-manifest.js";
import { readableDocuments } from "./elements-view.js";

const table = (h, heads, rows) => h("table", { className: "ei-table" },
  h("thead", {}, h("tr", {}, ...heads.map((t) => h("th", { text: t })))),
  h("tbody", {}, ...rows.map((cells) => h("tr", {}, ...cells.map((c) => h("td", { text: String(c ?? "") }))))));
const pairs = (h, list) => h("table", { className: "ei-table" }, h("tbody", {}, ...list.map(([k, v]) => h("tr", {}, h("th", { text: k }), h("td", { text: String(v ?? "") })))));
const ms = (value, s) => (Number.isFinite(value) && value > 0 ? `${Math.round(value)} ms` : s("na"));

/** Network rows: recorded requests, then the last 80 resource timings ("cache"), filtered, at most 200. */
export function networkRows(recorded, timings, filter) {
  const rows = [
    ...recorded.map((e) => ({ url: e.url, status: e.status, type: `${e.method} ${e.type}`, duration: e.duration, size: e.size })),
    ...timings.slice(-80).map((t) => ({ url: t.name, status: "cache", type: t.initiatorType || "resource", duration: Math.round(t.duration), size: t.transferSize || "" })),
  ];
  const q = String(filter || "").trim().toLowerCase();
  const shown = q ? rows.filter((r) => `${r.url} ${r.status} ${r.type}`.toLowerCase().includes(q)) : rows;
  return shown.slice(0, 200);
}

const resourceTimings = (win) => {
  try {
    return win.performance.getEntriesByType("resource");
  } catch {
    return [];
  }
};

export function renderNetwork(body, ctx) {
  const { h, s, state, win, recorder } = ctx;
  const filter = h("input", { type: "search", className: "ei-input", placeholder: s("netFilter"), value: state.networkFilter || "", attrs: { "aria-label": s("netFilter") } });
  const holder = h("div", { className: "ei-scroll" });
  const draw = () => {
    const rows = networkRows(recorder.network.items, resourceTimings(win), state.networkFilter);
    while (holder.firstChild) holder.firstChild.remove();
    if (!rows.length) {
      holder.append(h("p", { className: "ei-empty", text: s("noNetwork") }));
      return;
    }
    holder.append(table(h, [s("netName"), s("netStatus"), s("netType"), s("netDuration"), s("netSize")],
      rows.map((r) => [r.url, r.status, r.type, `${r.duration} ms`, r.size === "" ? "" : formatBytes(r.size)])));
  };
  filter.addEventListener("input", () => {
    state.networkFilter = filter.value;
    draw();
  });
  const clear = () => {
    try {
      win.performance.clearResourceTimings();
    } catch {
      /* nothing to clear */
    }
    recorder.network.clear();
  };
  body.append(h("div", { className: "ei-bar" }, filter, h("button", { type: "button", className: "ei-btn", text: s("clear"), on: { click: clear } })), holder);
  draw();
  return { redraw: draw };
}

/** Scripts and style sheets of the document ("page") and of each readable frame ("iframe n"). */
export function sourceList(doc, s) {
  const out = [];
  readableDocuments(doc).forEach((d, i) => {
    const where = i === 0 ? s("page") : s("frame", { n: i });
    for (const script of d.querySelectorAll("script")) out.push([where, "script", script.src || s("inlineScript")]);
    for (const link of d.querySelectorAll('link[rel~="stylesheet"]')) out.push([where, "css", link.href]);
    for (const style of d.querySelectorAll("style")) {
      if (!style.closest("[data-element-inspector]")) out.push([where, "css", s("inlineSheet")]);
    }
  });
  return out;
}

export function renderSources(body, ctx) {
  const list = sourceList(ctx.doc, ctx.s);
  body.append(list.length ? table(ctx.h, ["", "", ""], list) : ctx.h("p", { className: "ei-empty", text: ctx.s("noSources") }));
}

export function renderPerformance(body, { h, s, win }) {
  let nav = null;
  let paints = [];
  try {
    [nav] = win.performance.getEntriesByType("navigation");
    paints = win.performance.getEntriesByType("paint");
  } catch {
    /* no timing API */
  }
  body.append(pairs(h, [
    [s("domLoaded"), ms(nav?.domContentLoadedEventEnd, s)],
    [s("loadEvent"), ms(nav?.loadEventEnd, s)],
    ...paints.map((p) => [p.name, ms(p.startTime, s)]),
  ]));
}

export function renderMemory(body, { h, s, win }) {
  const m = win.performance && win.performance.memory;
  if (!m || !Number.isFinite(m.usedJSHeapSize)) {
    body.append(h("p", { className: "ei-empty", text: s("noMemory") }));
    return;
  }
  body.append(pairs(h, [[s("heapUsed"), formatBytes(m.usedJSHeapSize)], [s("heapTotal"), formatBytes(m.totalJSHeapSize)], [s("heapLimit"), formatBytes(m.jsHeapSizeLimit)]]));
}

const storageRows = (store) => {
  const rows = [];
  try {
    for (let i = 0; i < store.length && rows.length < 80; i += 1) {
      const key = store.key(i);
      const value = String(store.getItem(key) ?? "");
      rows.push([key, value.length > 100 ? `${value.slice(0, 100)}…` : value]);
    }
  } catch {
    /* storage refused */
  }
  return rows;
};
const storageLength = (store) => {
  try {
    return store.length;
  } catch {
    return 0;
  }
};

export function renderApplication(body, { h, s, win }) {
  body.append(pairs(h, [
    [s("origin"), win.location.origin],
    [s("serviceWorker"), win.navigator && "serviceWorker" in win.navigator ? s("available") : s("unavailable")],
    [s("localKeys"), storageLength(win.localStorage)],
    [s("sessionKeys"), storageLength(win.sessionStorage)],
  ]));
  for (const [title, store] of [[s("localKeys"), win.localStorage], [s("sessionKeys"), win.sessionStorage]]) {
    body.append(h("h4", { text: title }), table(h, [s("key"), s("value")], storageRows(store)));
  }
}

const IMPLICIT_ROLES = { a: "link", button: "button", nav: "navigation", main: "main", header: "banner", footer: "contentinfo", aside: "complementary",
  form: "form", img: "img", ul: "list", ol: "list", li: "listitem", table: "table", textarea: "textbox", select: "combobox", dialog: "dialog",
  h1: "heading", h2: "heading", h3: "heading", h4: "heading", h5: "heading", h6: "heading", section: "region", article: "article" };
const INPUT_ROLES = { checkbox: "checkbox", radio: "radio", range: "slider", button: "button", submit: "button", reset: "button", search: "searchbox" };
const INTERACTIVE = new Set(["a", "button", "input", "select", "textarea", "summary"]);

/** Role, accessible name and the obvious problems of an element. */
export function accessibilityFacts(el, s) {
  const tag = el.tagName.toLowerCase();
  const role = el.getAttribute("role") || (tag === "input" ? INPUT_ROLES[el.type] || "textbox" : IMPLICIT_ROLES[tag] || "generic");
  const doc = el.ownerDocument;
  let name = (el.getAttribute("aria-label") || "").trim();
  if (!name && el.getAttribute("aria-labelledby")) {
    name = el.getAttribute("aria-labelledby").split(/\s+/).map((id) => doc.getElementById(id)?.textContent || "").join(" ").trim();
  }
  if (!name && el.labels && el.labels.length) name = [...el.labels].map((l) => l.textContent).join(" ").trim();
  if (!name && el.hasAttribute("alt")) name = el.getAttribute("alt").trim();
  if (!name) name = (el.textContent || "").replace(/\s+/g, " ").trim().slice(0, 160);
  if (!name && el.title) name = el.title;
  const hidden = el.hidden || el.getAttribute("aria-hidden") === "true" || doc.defaultView.getComputedStyle(el).display === "none";
  const interactive = INTERACTIVE.has(tag) || ["button", "link", "checkbox", "tab", "menuitem"].includes(el.getAttribute("role"));
  const issues = [];
  if (interactive && !name) issues.push(s("issueName"));
  if (tag === "img" && !el.hasAttribute("alt")) issues.push(s("issueAlt"));
  if (interactive && el.tabIndex < 0) issues.push(s("issueTab"));
  if (hidden) issues.push(s("issueHidden"));
  return { role, name: name || s("noName"), tabIndex: el.tabIndex, hidden, disabled: Boolean(el.disabled || el.getAttribute("aria-disabled") === "true"), issues };
}

export function renderAccessibility(body, { h, s, state }) {
  const el = state.target;
  if (!el || !el.isConnected) {
    body.append(h("p", { className: "ei-empty", text: s("selectFirst") }));
    return;
  }
  const f = accessibilityFacts(el, s);
  body.append(pairs(h, [[s("role"), f.role], [s("name"), f.name], [s("tabIndex"), f.tabIndex], [s("hiddenState"), f.hidden ? s("yes") : s("no")], [s("disabledState"), f.disabled ? s("yes") : s("no")]]));
  body.append(h("ul", { className: "ei-issues" }, ...(f.issues.length ? f.issues : [s("noIssue")]).map((t) => h("li", { text: t }))));
}

export function renderSecurity(body, { h, s, win }) {
  body.append(pairs(h, [
    [s("protocol"), win.location.protocol],
    [s("secureContext"), win.isSecureContext ? s("yes") : s("no")],
    [s("origin"), win.location.origin],
    [s("userAgent"), win.navigator.userAgent],
  ]));
}
