// The activity dashboard page: shown in the workspace's Activity frame and in the native activity
// view. It reads the records the tracker module keeps in local storage (same origin), takes the
// events pushed to it, and draws one day: time by hour, top sites, categories, the week.
import { createStrings, resolveLanguage, systemLanguages } from "../../../shell/i18n.js";
import { addDays, localDate } from "../../../shell/dates.js";
import { dayView, formatDuration as formatIn, MAX_EVENTS } from "./model.js";
import { PAGE_STRINGS } from "./strings.js";

const PUSH = "corvella-activity-tracker";
const SVG = "http://www.w3.org/2000/svg";
const COLORS = {
  Work: "#7aa2f7", Entertainment: "#f7768e", Communication: "#9ece6a", Productivity: "#e0af68", Learning: "#bb9af7",
  Shopping: "#ff9e64", Utilities: "#7dcfff", Inactive: "#565f89", uncategorized: "#8b8f98",
};

const ls = (() => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
})();
const read = (key) => {
  try {
    return ls ? ls.getItem(key) : null;
  } catch {
    return null;
  }
};
const readJson = (key, fallback, accept) => {
  try {
    const value = JSON.parse(read(key));
    return value !== null && accept(value) ? value : fallback;
  } catch {
    return fallback;
  }
};
const isObject = (v) => v && typeof v === "object" && !Array.isArray(v);
const pad2 = (n) => String(n).padStart(2, "0");

// The workspace's language: its stored choice, else the system's.
const uiLanguage = () => resolveLanguage(read("cvInterfaceLanguage"), systemLanguages(window));
const s = createStrings(PAGE_STRINGS, () => uiLanguage());
const formatDuration = (seconds) => formatIn(seconds, s);
const embedded = window.parent && window.parent !== window;

const state = {
  events: readJson("cvActivityEvents", [], Array.isArray).slice(0, MAX_EVENTS),
  date: localDate(Date.now()),
};

// ---------- small DOM helpers (text only, never markup) ----------

function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(props)) {
    if (v === undefined || v === null) continue;
    if (k === "text") node.textContent = v;
    else if (k === "className") node.className = v;
    else if (k === "on") for (const [ev, fn] of Object.entries(v)) node.addEventListener(ev, fn);
    else if (k === "style") for (const [p, val] of Object.entries(v)) node.style.setProperty(p, val);
    else node.setAttribute(k, v);
  }
  for (const c of children.flat()) if (c !== null && c !== undefined && c !== false) node.append(typeof c === "string" ? document.createTextNode(c) : c);
  return node;
}
function svg(tag, attrs = {}, ...children) {
  const node = document.createElementNS(SVG, tag);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, String(v));
  for (const c of children) if (c) node.append(c);
  return node;
}
const tip = (text) => {
  const t = document.createElementNS(SVG, "title");
  t.textContent = text;
  return t;
};
const categoryName = (c) => s(c);
const colorOf = (c) => COLORS[c] || COLORS.uncategorized;

function dayLabel(date) {
  const [y, m, d] = date.split("-").map(Number);
  const lang = uiLanguage();
  try {
    // Only the first letter is raised: month names stay lower case where the language writes them so.
    const text = new Date(y, m - 1, d).toLocaleDateString(lang, { weekday: "long", day: "numeric", month: "long" });
    return text.charAt(0).toLocaleUpperCase(lang) + text.slice(1);
  } catch {
    return date;
  }
}
const shortDay = (date) => {
  const [y, m, d] = date.split("-").map(Number);
  const lang = uiLanguage();
  try {
    return new Date(y, m - 1, d).toLocaleDateString(lang, { weekday: "short" });
  } catch {
    return date.slice(5);
  }
};

// ---------- charts ----------

function hourChart(view) {
  const W = 900;
  const H = 190;
  const top = 12;
  const bottom = 24;
  const left = 58;
  const slot = (W - left) / 24;
  const bar = Math.max(6, slot - 6);
  const max = Math.max(900, ...view.hours.map((h) => h.total));
  const scale = (sec) => ((H - top - bottom) * sec) / max;
  const root = svg("svg", { viewBox: `0 0 ${W} ${H}`, class: "hour-chart", role: "img", "aria-label": s("byHour") });
  // Grid: 0, half and full of the top value, in minutes.
  for (const part of [0, 0.5, 1]) {
    const y = H - bottom - (H - top - bottom) * part;
    root.append(svg("line", { x1: left, x2: W, y1: y, y2: y, class: "grid" }));
    const label = svg("text", { x: left - 6, y: y + 4, class: "axis", "text-anchor": "end" });
    label.textContent = part ? formatDuration(max * part) : "0";
    root.append(label);
  }
  const now = new Date();
  const isToday = view.date === localDate(now);
  for (const h of view.hours) {
    const x = left + h.hour * slot + (slot - bar) / 2;
    let y = H - bottom;
    const group = svg("g", { class: "hour" });
    group.append(tip(`${String(h.hour).padStart(2, "0")}:00 — ${formatDuration(h.total)}`));
    group.append(svg("rect", { x, y: top, width: bar, height: H - top - bottom, class: `hour-bg${isToday && h.hour === now.getHours() ? " now" : ""}`, rx: 3 }));
    const parts = Object.entries(h.byCategory).sort((a, b) => b[1] - a[1]);
    parts.forEach(([category, sec], i) => {
      const height = Math.max(2, scale(sec));
      y -= height;
      group.append(svg("rect", { x, y, width: bar, height, fill: colorOf(category), rx: i === parts.length - 1 ? 3 : 0 }));
    });
    root.append(group);
    if (h.hour % 3 === 0) {
      const label = svg("text", { x: x + bar / 2, y: H - 6, class: "axis", "text-anchor": "middle" });
      label.textContent = String(h.hour).padStart(2, "0");
      root.append(label);
    }
  }
  return root;
}

function donut(view) {
  const size = 168;
  const r = 64;
  const c = 2 * Math.PI * r;
  const root = svg("svg", { viewBox: `0 0 ${size} ${size}`, class: "donut", role: "img", "aria-label": s("categories") });
  root.append(svg("circle", { cx: size / 2, cy: size / 2, r, class: "donut-bg" }));
  let offset = 0;
  for (const { category, seconds } of view.categories) {
    const length = (seconds / (view.total || 1)) * c;
    const arc = svg("circle", {
      cx: size / 2, cy: size / 2, r, fill: "none", stroke: colorOf(category), "stroke-width": 22,
      "stroke-dasharray": `${Math.max(0, length - 1.5)} ${c}`, "stroke-dashoffset": -offset, transform: `rotate(-90 ${size / 2} ${size / 2})`,
    });
    arc.append(tip(`${categoryName(category)} — ${formatDuration(seconds)}`));
    root.append(arc);
    offset += length;
  }
  const label = svg("text", { x: size / 2, y: size / 2 + 6, class: "donut-total", "text-anchor": "middle" });
  label.textContent = formatDuration(view.total);
  root.append(label);
  return root;
}

function barList(rows, { max, label, sub, color, value }) {
  const list = el("ol", { className: "bar-list" });
  for (const row of rows) {
    const width = `${Math.max(2, (value(row) / (max || 1)) * 100).toFixed(1)}%`;
    list.append(el("li", {},
      el("div", { className: "bar-line" },
        el("span", { className: "bar-label", text: label(row), title: label(row) }),
        el("span", { className: "bar-value", text: formatDuration(value(row)) })),
      el("div", { className: "bar-track" }, el("div", { className: "bar-fill", style: { width, background: color(row) } })),
      sub ? el("div", { className: "bar-sub", text: sub(row) }) : null));
  }
  return list;
}

function weekChart(view) {
  const W = 320;
  const H = 120;
  const max = Math.max(1800, ...view.week.map((d) => d.total));
  const slot = W / view.week.length;
  const root = svg("svg", { viewBox: `0 0 ${W} ${H}`, class: "week-chart", role: "img", "aria-label": s("week") });
  view.week.forEach((d, i) => {
    const height = d.total ? Math.max(3, ((H - 30) * d.total) / max) : 0;
    const x = i * slot + slot * 0.2;
    const g = svg("g", { class: `week-day${d.date === view.date ? " current" : ""}` });
    g.append(tip(`${d.date} — ${formatDuration(d.total)}`));
    g.append(svg("rect", { x, y: 6, width: slot * 0.6, height: H - 30, class: "hour-bg", rx: 4 }));
    if (height) g.append(svg("rect", { x, y: H - 24 - height, width: slot * 0.6, height, class: "week-bar", rx: 4 }));
    const label = svg("text", { x: x + slot * 0.3, y: H - 8, class: "axis", "text-anchor": "middle" });
    label.textContent = shortDay(d.date);
    g.append(label);
    g.addEventListener("click", () => {
      state.date = d.date;
      render();
    });
    root.append(g);
  });
  return root;
}

// ---------- the page ----------

function card(label, value, sub) {
  return el("div", { className: "card" }, el("div", { className: "card-label", text: label }), el("div", { className: "card-value", text: value }),
    sub ? el("div", { className: "card-sub", text: sub }) : null);
}

function section(title, ...body) {
  return el("section", { className: "panel" }, el("h2", { text: title }), ...body);
}

function render() {
  const daily = readJson("vantrel_activity_data_1", {}, isObject).dailyActivity;
  const cache = readJson("category_cache", {}, isObject);
  const view = dayView({ events: state.events, daily: isObject(daily) ? daily : {}, cache, date: state.date });
  const recording = read("cvActivityTrackerEnabled") === "1";
  const today = localDate(Date.now());

  const nav = el("div", { className: "day-nav" },
    el("button", { className: "icon", type: "button", title: s("previous"), "aria-label": s("previous"), text: "‹", on: { click: () => { state.date = addDays(state.date, -1); render(); } } }),
    el("div", { className: "day-label", text: dayLabel(state.date) }),
    el("button", { className: "icon", type: "button", title: s("next"), "aria-label": s("next"), text: "›", disabled: state.date >= today ? "" : null, on: { click: () => { state.date = addDays(state.date, 1); render(); } } }),
    el("button", { className: "ghost", type: "button", text: s("today"), disabled: state.date === today ? "" : null, on: { click: () => { state.date = today; render(); } } }));
  const head = el("header", { className: "head" },
    el("div", {}, el("h1", { text: s("title") }), el("p", { className: "muted", text: s("subtitle") })),
    el("div", { className: "head-tools" },
      el("span", { className: `pill${recording ? " on" : ""}`, text: recording ? s("recording") : s("paused") }),
      embedded ? el("button", { className: "ghost", type: "button", text: s("settings"), on: { click: () => tell({ source: "corvella-activity-open-settings" }) } }) : null));

  const main = el("main", { id: "dashboard" }, head, nav);
  if (!recording) main.append(el("p", { className: "notice", text: s("pausedHint") }));

  const top = view.categories[0];
  main.append(el("div", { className: "cards" },
    card(s("total"), formatDuration(view.total)),
    card(s("topCategory"), top ? categoryName(top.category) : s("none"), top ? formatDuration(top.seconds) : null),
    card(s("sitesCount"), String(view.sites.length)),
    card(s("peak"), view.peakHour === null ? s("none") : s("hourRange", { from: pad2(view.peakHour), to: pad2(view.peakHour + 1) }))));

  if (!view.total && !view.recent.length) {
    main.append(el("section", { className: "panel empty" }, el("p", { className: "empty-title", text: s("empty") }), el("p", { className: "muted", text: s("emptyHint") })));
  } else {
    const legend = el("ul", { className: "legend" }, view.categories.map(({ category, seconds }) =>
      el("li", {}, el("span", { className: "swatch", style: { background: colorOf(category) } }), el("span", { text: categoryName(category) }),
        el("span", { className: "muted", text: formatDuration(seconds) }))));
    main.append(section(s("byHour"), hourChart(view), legend));
    const sites = view.sites.slice(0, 8);
    main.append(el("div", { className: "columns" },
      section(s("topSites"), sites.length ? barList(sites, {
        max: sites[0]?.seconds, label: (r) => r.site, value: (r) => r.seconds, color: (r) => colorOf(r.category),
        sub: (r) => `${categoryName(r.category)} · ${r.visits === 1 ? s("visit") : s("visits", { n: r.visits })}`,
      }) : el("p", { className: "muted", text: s("none") })),
      section(s("categories"), el("div", { className: "donut-wrap" }, donut(view), barList(view.categories.slice(0, 5), {
        max: view.categories[0]?.seconds, label: (r) => categoryName(r.category), value: (r) => r.seconds, color: (r) => colorOf(r.category),
      })))));
    const recent = el("ol", { className: "recent" }, view.recent.slice(0, 8).map((e) => {
      const when = new Date(Number(e.at) || 0);
      return el("li", {},
        el("span", { className: "recent-time", text: `${String(when.getHours()).padStart(2, "0")}:${String(when.getMinutes()).padStart(2, "0")}` }),
        el("span", { className: "swatch", style: { background: colorOf(e.category) }, title: categoryName(e.category || "uncategorized") }),
        el("span", { className: "recent-title", text: String(e.title || e.name || ""), title: String(e.url || e.title || "") }),
        el("span", { className: "recent-site muted", text: String(e.hostname || e.app || "") }),
        el("span", { className: "recent-duration", text: formatDuration(e.durationSeconds) }));
    }));
    main.append(el("div", { className: "columns" }, section(s("week"), weekChart(view)), section(s("recent"), recent)));
  }
  const old = document.getElementById("dashboard");
  if (old) old.replaceWith(main);
  else document.body.append(main);
  document.documentElement.lang = uiLanguage();
  document.title = s("title");
  document.documentElement.dataset.theme = /light|sepia/.test(read("theme") || "") ? "light" : "dark";
}

// ---------- messages ----------

function tell(message) {
  if (!embedded) return;
  try {
    window.parent.postMessage(message, window.location.origin);
  } catch {
    /* the workspace is gone */
  }
}

window.addEventListener("message", (event) => {
  // The workspace frame's parent, or the native side evaluating a post in this page itself.
  if (event.origin !== window.location.origin) return;
  if (event.source !== window.parent && event.source !== window) return;
  const data = event.data;
  if (!data || typeof data !== "object" || data.source !== PUSH || !Array.isArray(data.events)) return;
  state.events = data.events.slice(0, MAX_EVENTS);
  render();
});

window.addEventListener("storage", (event) => {
  if (["vantrel_activity_data_1", "category_cache", "cvActivityTrackerEnabled", "cvInterfaceLanguage", "theme"].includes(event.key)) render();
});

window.addEventListener("error", (event) => {
  tell({ source: "corvella-activity-error", kind: "error", message: String(event.message || ""), stack: String(event.error?.stack || "") });
});
window.addEventListener("unhandledrejection", (event) => {
  tell({ source: "corvella-activity-error", kind: "rejection", message: String(event.reason?.message || event.reason || ""), stack: String(event.reason?.stack || "") });
});

render();
// Keep "today" current while the page stays open.
window.setInterval(() => {
  if (document.visibilityState !== "hidden") render();
}, 60000);
tell({ source: "corvella-activity-tracker-ready" });
