// Views, router, lazy loaders, look settings, PIN lock, sidebar, button layout, shortcuts and start-up.
import { createScriptLoader, loadInOrder } from "../shell/loader.js";
import { chooseStartView, slugForTitle } from "../shell/routes.js";
import { lookSettings, nextTheme, THEMES, presetFontFaces } from "../shell/theme.js";
import { hashPin, verifyPin, isValidPin, isLegacyPinRecord } from "../shell/pin.js";
import { clampSideWidth, swipeAction } from "../shell/sidebar.js";
import { LAYOUT_KEY, readLayout, computeZones, moveButton, MOVABLE_BUTTONS } from "../shell/layout.js";
import { overdueNotice } from "../shell/reminders.js";
import { MODULES, DESIGN_MODULES, installStubs } from "./modules.js";
import { isTrustedExtensionMessage, hashImportKind } from "./messages.js";
import { aiSettingsSection, storageRestoreSection, wireAssistantPanel } from "./assistant.js";
import { installBrowserPanel } from "../browser/panel.js";
import { PIN_PREFIX } from "../shell/config.js";
import { createRouter } from "../shell/router.js";
import { createContext } from "../shell/context.js";
import { installFeatures } from "../shell/features.js";

const CV = window.CV;
const { $, h, clear, state, t } = CV;
const ls = window.localStorage;
CV.routes = createRouter(window);

// ---------- lazy modules ----------

const loadScriptOnce = createScriptLoader(window);
CV.loadScriptOnce = loadScriptOnce;

async function loadModule(flag) {
  if (flag === "design") {
    await loadScriptOnce("CV_STUDIO_MODULE", MODULES.CV_STUDIO_MODULE);
    return loadInOrder(loadScriptOnce, DESIGN_MODULES);
  }
  return loadScriptOnce(flag, MODULES[flag]);
}

installStubs(CV, async (flag, name) => {
  if (name === "openDesignStudio") CV.collapseSidebar(true);
  return loadModule(flag);
}, {
  onFailure(name, error) {
    if (name === "openDesignStudio") CV.toast("Design Studio unavailable.");
    else if (name === "openAppStudio") CV.toast("App Studio unavailable.");
    else CV.toast(error?.message || String(error));
  },
});

installBrowserPanel(window);

CV.loadCollaborationPresence = () => loadModule("CV_COLLABORATION_PRESENCE");

CV.openProductivityTab = function openProductivityTab(tab) {
  window.CV_PENDING_PRODUCTIVITY_TAB = tab;
  return CV.openProductivitySuite(tab);
};

CV.loadActivityTracker = function loadActivityTracker() {
  return loadScriptOnce("CV_ACTIVITY_TRACKER", MODULES.CV_ACTIVITY_TRACKER).catch(() => {
    throw new Error("Activity Tracker module unavailable");
  });
};

CV.openActivity = async function openActivity() {
  try {
    await CV.loadActivityTracker();
  } catch (error) {
    CV.toast(error.message);
    return;
  }
  if (typeof CV.openActivityTracker === "function") CV.openActivityTracker();
};

// ---------- tool pages ----------

CV.openToolPage = function openToolPage(title, subtitle, body, options = {}) {
  if (title !== "AI Web Search") CV.hideNativeViews();
  CV.closeModal();
  $("breadcrumbActions")?.classList.add("hidden");
  document.body.classList.remove("marketplace-mode", "friends-mode", "graph-mode");
  if (!options.preserveCurrent) {
    CV.leaveCurrent();
    CV.clearEditor();
  }
  const view = $("toolView");
  clear(view);
  view.className = `tool-view ${options.className || ""}`.trim();
  if (!options.bare) {
    view.append(h("header", { className: "tool-head" },
      h("div", {},
        h("div", { className: "tool-kicker", text: "Workspace" }),
        h("h1", { className: "tool-title", text: title }),
        subtitle ? h("p", { className: "tool-sub", text: subtitle }) : null),
      h("div", { className: "tool-actions" },
        options.action || null,
        h("button", { className: "btn", text: t("Home"), on: { click: () => CV.openHome() } }))));
  }
  const content = h("div", { className: "tool-body" });
  if (body instanceof Node) content.append(body);
  else if (typeof body === "string" && body) content.innerHTML = CV.sanitizeHtml(body, { ALLOWED_TAGS: ["p", "h2", "h3", "ul", "ol", "li", "strong", "em", "a", "br", "div", "span", "code"] });
  view.append(content);
  CV.showView("toolView");
  CV.setBreadcrumb(title);
  document.title = `${title} - Vantrel`;
  if (!options.preserveCurrent && !options.noRoute) {
    const slug = slugForTitle(title);
    if (slug) CV.setAppRoute(`/${slug}`);
  }
  return view;
};

const placeholderPage = (title, text) => () => CV.openToolPage(title, "", h("p", { className: "muted", text }));

const VIEW_OPENERS = {
  home: () => CV.openHome(),
  page: (route) => CV.openPage(route.id),
  settings: () => CV.openSettings(),
  trash: () => CV.openTrash(),
  tasks: () => CV.openTasks(),
  browser: () => (CV.openBrowser ? CV.openBrowser() : CV.openToolPage("AI Web Search", "", h("p", { className: "muted", text: "The browser panel is not part of this version." }))),
  friends: () => CV.openFriends(),
  calls: () => CV.openProductivityTab("huddle"),
  calendar: () => CV.openProductivityTab("calendar"),
  marketplace: () => CV.openMarketplace(),
  tools: () => CV.openTools(),
  info: () => CV.openInfo(),
  revision: () => CV.openRevision(),
  search: () => CV.openPalette(),
  timer: placeholderPage("Pomodoro", "The focus timer is not part of this version."),
  statistics: () => CV.openStats(),
  habits: () => CV.openHabits(),
  graph: () => CV.openGraph(),
  "app-studio": () => CV.openAppStudio(),
  figma: () => CV.openDesignStudio(),
  "web-clipper": () => CV.openWebClipper(),
  activity: () => CV.openActivity(),
  research: () => CV.openInfoCards("Research"),
  projects: () => CV.openInfoCards("Projects"),
  rss: placeholderPage("RSS feeds", "Feeds are not part of this version."),
  privacy: placeholderPage("Privacy Center", "Pages, versions and settings stay in this browser's storage."),
  "email-capture": placeholderPage("Email capture", "Not part of this version."),
  workspaces: () => CV.openWorkspaces(),
  inbox: placeholderPage("Inbox", "Not part of this version."),
  "smart-collections": placeholderPage("Smart Collections", "Not part of this version."),
  "encrypted-backup": placeholderPage("Encrypted backup", "Not part of this version."),
  goals: placeholderPage("Goals", "Not part of this version."),
  presentation: placeholderPage("Presentation", "Not part of this version."),
  "second-brain": placeholderPage("Second Brain", "Not part of this version."),
  classification: placeholderPage("Classification", "Not part of this version."),
  relations: placeholderPage("Relations", "Not part of this version."),
  reader: placeholderPage("Premium Reader", "Not part of this version."),
};

for (const [view, open] of Object.entries(VIEW_OPENERS)) CV.routes.set(view, open);

/** Opens the view of a path; false when the path is no route. */
CV.openAppRoute = (path) => CV.routes.openPath(path);

async function openStartTarget(target) {
  if (target.clearHash) history.replaceState(history.state, "", location.pathname + location.search);
  if (target.source === "route") {
    await CV.openAppRoute(location.pathname);
    // A page route that could not be opened (gone, or its password not given) lands on Home.
    if (!state.view) await CV.openHome();
    return true;
  }
  if (target.view === "page") return (await CV.openPage(target.id)) || CV.openHome();
  return CV.routes.has(target.view) ? CV.routes.open(target.view, target) : CV.openHome();
}

// ---------- simple views ----------

CV.openMarketplace = async function openMarketplace() {
  const view = $("marketplaceView");
  CV.leaveCurrent();
  CV.clearEditor();
  clear(view);
  view.append(h("h1", { text: "Marketplace" }));
  const list = h("div", { className: "market-list" }, h("p", { className: "muted", text: "Loading…" }));
  view.append(list);
  CV.showView("marketplaceView");
  CV.setBreadcrumb("Marketplace");
  CV.setAppRoute("/marketplace");
  try {
    const res = await window.fetch("/api/marketplace/apps");
    const body = await res.json();
    const apps = Array.isArray(body) ? body : Array.isArray(body?.apps) ? body.apps : [];
    clear(list);
    if (!apps.length) list.append(h("p", { className: "muted", text: body?.error ? String(body.error) : "No apps yet." }));
    // Remote answers are shown as text only.
    for (const app of apps) {
      list.append(h("article", { className: "market-card" },
        h("h3", { text: String(app.name ?? app.title ?? "App") }),
        h("p", { className: "muted", text: String(app.description ?? "") }),
        h("span", { className: "tag", text: String(app.category ?? "") })));
    }
  } catch {
    clear(list);
    list.append(h("p", { className: "muted", text: "The marketplace cannot be reached." }));
  }
};

CV.openInfo = async function openInfo() {
  const version = await (window.CV_DESKTOP?.versionReady ?? Promise.resolve(""));
  CV.openToolPage("Info", "", h("div", {},
    h("p", { text: `Vantrel ${version || ""}`.trim() }),
    h("p", { className: "muted", text: window.CV_DESKTOP?.isDesktop ? "Desktop application." : "Running in a web browser: desktop features are unavailable." }),
    h("p", { className: "muted", text: "Your pages, versions and settings are kept in this browser's private storage." })));
};

CV.openInfoCards = function openInfoCards(title) {
  const cards = title === "Research"
    ? [["Search", "Search your pages with Ctrl+K."], ["Capture", "Quick capture with Ctrl+Shift+Space."], ["Import", "Import Markdown files."], ["Graph", "See how pages link."]]
    : [["Pages", "Nest pages to build projects."], ["Tasks", "To-dos across pages."], ["Statistics", "Words and streaks."], ["Trash", "Deleted pages stay a while."]];
  CV.openToolPage(title, "", h("div", { className: "info-cards" }, ...cards.map(([a, b]) => h("article", { className: "info-card" }, h("h3", { text: a }), h("p", { text: b })))), { noRoute: true });
};

CV.openWorkspaces = function openWorkspaces() {
  const list = CV.pageModel.workspaces() || [];
  const body = h("div", {}, ...[{ id: "all", name: "All" }, ...list].map((w) => h("button", {
    className: `btn${state.activeWorkspace === w.id ? " primary" : ""}`,
    text: w.name,
    on: { click: () => { state.activeWorkspace = w.id; ls.setItem("activeWorkspace", w.id); CV.renderTree(); CV.openWorkspaces(); } },
  })));
  CV.openToolPage("Workspaces", "Choose which pages the sidebar shows.", body);
};

CV.openHabits = async function openHabits() {
  const [habits, logs] = await Promise.all([CV.api.habits(), CV.api.habitLogs()]);
  const today = new Date().toISOString().slice(0, 10);
  const done = new Set(logs.map((l) => l.id));
  const input = h("input", { placeholder: "New habit", attrs: { "aria-label": "New habit" } });
  const body = h("div", { className: "habits" },
    h("div", { className: "row" }, input, h("button", { className: "btn", text: "Add", on: { click: async () => { const r = await CV.api.addHabit(input.value); if (r.error) CV.toast(r.error); CV.openHabits(); } } })),
    ...habits.map((habit) => h("div", { className: "habit-row" },
      h("label", {}, h("input", { type: "checkbox", checked: done.has(`${habit.id}|${today}`), on: { change: async () => { await CV.api.logHabit(habit.id, today); } } }), ` ${habit.name}`),
      h("button", { className: "btn", text: t("Delete"), on: { click: async () => { await CV.api.delHabit(habit.id); CV.openHabits(); } } }))));
  CV.openToolPage("Habits", "", body);
};

// ---------- new pages and import ----------

CV.createBlankPage = async function createBlankPage(body = {}) {
  await CV.leaveCurrent();
  // Nothing typed while the new page is being made may land in the page just left.
  if (state.view === "page") {
    CV.clearEditor();
    CV.showView("empty-state");
  }
  const props = { workspace: state.activeWorkspace !== "all" ? state.activeWorkspace : "personal" };
  const page = await CV.api.create({ title: "", content: "[]", props: JSON.stringify(props), ...body });
  CV.pageModel.rememberBlankDraft(page.id);
  if (page.parent_id) {
    state.expanded.add(page.parent_id);
    CV.writeJson("expanded", [...state.expanded]);
  }
  await CV.loadTree();
  await CV.openPage(page.id);
  $("pageTitle")?.focus();
  return page;
};

CV.openImportHub = function openImportHub() {
  const choice = (label, note, input) => h("button", { className: "menu-item", on: { click: () => { CV.closeModal(); $(input)?.click(); } } },
    h("strong", { text: label }), h("span", { className: "muted", text: ` ${note}` }));
  CV.showModal(h("div", { className: "menu-list" },
    h("h3", { text: "Import" }),
    choice("Files", "Markdown or text, one page per file", "importInput"),
    choice("Folder", "every Markdown or text file inside", "folderInput"),
    choice("Workspace backup", "a .json file of pages", "jsonInput")), { className: "menu" });
};

async function importBackup(file) {
  let data;
  try {
    data = JSON.parse(await file.text());
  } catch {
    CV.toast("This file is not a workspace backup.");
    return;
  }
  if (!Array.isArray(data?.pages)) {
    CV.toast("This file is not a workspace backup.");
    return;
  }
  const result = await CV.api.importJson(data);
  await CV.loadTree();
  CV.toast(`${result.imported} page(s) imported.`);
}

async function importFiles(files) {
  const items = [];
  for (const file of files) {
    if (/\.(md|markdown|txt)$/i.test(file.name)) items.push({ name: file.name, markdown: await file.text() });
  }
  if (!items.length) {
    CV.toast("Choose Markdown or text files.");
    return;
  }
  const result = await CV.api.import(items);
  await CV.loadTree();
  CV.toast(`${result.created} page(s) imported.`);
}

// ---------- look settings ----------

CV.applyTheme = function applyTheme() {
  const look = lookSettings((key) => ls.getItem(key));
  const root = document.documentElement;
  root.setAttribute("data-theme", look.theme);
  root.setAttribute("data-density", look.density);
  root.setAttribute("data-motion", look.motion);
  root.style.setProperty("--accent", look.accent);
  root.style.setProperty("--accent-dim", look.accentDim);
  root.style.fontSize = `${look.zoom}%`;
  root.style.setProperty("--font-ui", look.fontUi);
  const userCss = $("userCss");
  if (userCss) userCss.textContent = look.userCss;
  const fonts = $("presetFonts");
  // The preset fonts ship with the app; a missing file falls back to the system fonts.
  if (fonts) {
    const face = look.userFontUrl ? `\n@font-face{font-family:"UserFont";src:url(${JSON.stringify(look.userFontUrl)});font-display:swap}` : "";
    fonts.textContent = presetFontFaces() + face;
  }
  return look;
};

CV.cycleTheme = function cycleTheme() {
  const next = nextTheme(ls.getItem("theme"));
  ls.setItem("theme", next);
  CV.applyTheme();
  CV.toast(`${t("Theme")}: ${next}`);
};

// ---------- PIN lock (a screen lock only; it does not encrypt anything) ----------

CV.setPin = async function setPin() {
  const value = await CV.modalPrompt("PIN code", "Choose a code (4-8 digits):", { type: "password" });
  if (!isValidPin(value)) return false;
  ls.setItem("pinHash", await hashPin(value, { prefix: PIN_PREFIX }));
  return true;
};

CV.clearPin = () => ls.removeItem("pinHash");

CV.startPinLock = function startPinLock() {
  const stored = ls.getItem("pinHash");
  const lock = $("pinLock");
  const input = $("pinInput");
  if (!stored || !lock || !input) return false;
  lock.classList.remove("hidden");
  document.body.classList.add("pin-locked");
  input.value = "";
  input.focus();
  let seq = 0;
  input.addEventListener("input", async () => {
    const typed = input.value;
    const mine = ++seq;
    if (typed.length < 4) return;
    const ok = await verifyPin(typed, stored, { prefix: PIN_PREFIX });
    if (!ok || mine !== seq) return;
    lock.classList.add("hidden");
    document.body.classList.remove("pin-locked");
    input.value = "";
    if (isLegacyPinRecord(stored)) ls.setItem("pinHash", await hashPin(typed, { prefix: PIN_PREFIX }));
  });
  return true;
};

// ---------- settings ----------

CV.openSettings = function openSettings() {
  const select = (label, key, options, fallback, apply = CV.applyTheme) => h("label", { className: "setting" },
    h("span", { text: label }),
    h("select", { on: { change: (e) => { ls.setItem(key, e.target.value); apply(); } } },
      ...options.map(([v, text]) => h("option", { value: v, text, selected: (ls.getItem(key) || fallback) === v }))));
  const toggle = (label, key, off, on, byDefault) => h("label", { className: "setting" },
    h("span", { text: label }),
    h("input", {
      type: "checkbox",
      checked: ls.getItem(key) === null ? byDefault : ls.getItem(key) === on,
      on: { change: (e) => ls.setItem(key, e.target.checked ? on : off) },
    }));
  const accent = h("input", { type: "color", value: ls.getItem("accent") || "#7aa2f7", on: { input: (e) => { ls.setItem("accent", e.target.value); CV.applyTheme(); } } });
  const zoom = h("input", { type: "range", min: "80", max: "130", step: "5", value: ls.getItem("zoom") || "100", on: { input: (e) => { ls.setItem("zoom", e.target.value); CV.applyTheme(); } } });
  const userCss = h("textarea", { className: "user-css", value: ls.getItem("userCss") || "", attrs: { "aria-label": "Custom CSS" }, on: { change: (e) => { ls.setItem("userCss", e.target.value); CV.applyTheme(); } } });
  const retention = h("input", { type: "number", min: "1", max: "3650", value: ls.getItem("cvTrashRetentionDays") || "30", on: { change: async (e) => { ls.setItem("cvTrashRetentionDays", e.target.value); await CV.api.setSetting("trashRetentionDays", e.target.value); } } });
  const pinLabel = () => (ls.getItem("pinHash") ? "Disable PIN code" : "Enable PIN code");
  const pinButton = h("button", { className: "btn", text: pinLabel() });
  pinButton.addEventListener("click", async () => {
    if (ls.getItem("pinHash")) CV.clearPin();
    else await CV.setPin();
    pinButton.textContent = pinLabel();
  });
  const body = h("div", { className: "settings" },
    h("section", {}, h("h2", { text: "Look" }),
      select(t("Theme"), "theme", THEMES.map((x) => [x, x]), "dark"),
      select("Density", "density", [["normal", "Normal"], ["compact", "Compact"]], "normal"),
      select("Motion", "motion", [["on", "On"], ["off", "Off"]], "on"),
      h("label", { className: "setting" }, h("span", { text: "Accent" }), accent),
      h("label", { className: "setting" }, h("span", { text: "Zoom" }), zoom),
      select("Page width", "pageWidth", [["narrow", "Narrow"], ["normal", "Normal"], ["wide", "Wide"], ["full", "Full"]], "normal", () => CV.applyPageWidth(state.current?.id)),
      select("Font", "baseFont", [["system", "System"], ["inter", "Inter"], ["serif", "Serif"], ["mono", "Mono"], ["rounded", "Rounded"], ["editorial", "Editorial"], ["custom", "Imported font"]], "system"),
      h("button", { className: "btn", text: "Import a font", on: { click: () => $("fontInput")?.click() } }),
      h("label", { className: "setting column" }, h("span", { text: "Custom CSS" }), userCss)),
    h("section", {}, h("h2", { text: t("Language") }),
      select(t("Language"), "cvInterfaceLanguage", CV.UI_LANGUAGES.map((l) => [l.code, l.name]), "en", () => CV.applyLanguage())),
    h("section", {}, h("h2", { text: "Start-up" }),
      toggle("Load the voice assistant at start", "cvDideziEnabled", "0", "1", true),
      toggle("Record activity (Activity Tracker)", "cvActivityTrackerEnabled", "0", "1", false)),
    h("section", {}, h("h2", { text: "Screen lock" }),
      h("p", { className: "muted", text: "The PIN code hides the workspace at start. It is a screen lock: it does not encrypt your pages." }),
      pinButton),
    h("section", {}, h("h2", { text: "Storage" }),
      h("p", { className: "muted", text: "Pages, versions and settings stay in this browser's private storage." }),
      h("label", { className: "setting" }, h("span", { text: "Days in the trash" }), retention),
      h("button", { className: "btn", text: "Button layout", on: { click: () => CV.openLayoutEditor() } }),
      storageRestoreSection()),
    aiSettingsSection());
  for (const extra of CV.settingsExtras) {
    try {
      const node = typeof extra === "function" ? extra() : extra;
      if (node instanceof Node) body.append(node);
    } catch {
      /* a feature's settings failing must not break the page */
    }
  }
  CV.openToolPage("Settings", "", body);
};

// ---------- sidebar ----------

CV.collapseSidebar = function collapseSidebar(collapsed = true) {
  document.body.classList.toggle("side-collapsed", collapsed);
};

function wireSidebar() {
  const side = ls.getItem("sideW");
  if (side) document.documentElement.style.setProperty("--side-w", `${clampSideWidth(side)}px`);
  const handle = $("sideResize");
  if (!handle) return;
  handle.addEventListener("pointerdown", (e) => {
    e.preventDefault();
    handle.setPointerCapture?.(e.pointerId);
    document.body.classList.add("resizing");
    const move = (ev) => {
      const width = clampSideWidth(ev.clientX);
      document.documentElement.style.setProperty("--side-w", `${width}px`);
      ls.setItem("sideW", String(width));
    };
    const up = () => {
      document.body.classList.remove("resizing");
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", up);
      handle.removeEventListener("pointercancel", up);
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", up);
    handle.addEventListener("pointercancel", up);
  });
  handle.addEventListener("dblclick", () => {
    ls.removeItem("sideW");
    document.documentElement.style.removeProperty("--side-w");
  });
  let touch = null;
  document.addEventListener("touchstart", (e) => {
    const p = e.touches[0];
    touch = p ? { x: p.clientX, y: p.clientY } : null;
  }, { passive: true });
  document.addEventListener("touchend", (e) => {
    const p = e.changedTouches[0];
    if (!touch || !p) return;
    const action = swipeAction({ startX: touch.x, endX: p.clientX, startY: touch.y, endY: p.clientY, width: window.innerWidth });
    if (action) CV.collapseSidebar(action === "close");
    touch = null;
  }, { passive: true });
  const narrow = () => {
    if (window.innerWidth <= 760) CV.collapseSidebar(true);
  };
  narrow();
  window.addEventListener("resize", narrow);
}

// ---------- button layout ----------

CV.applyButtonLayout = function applyButtonLayout() {
  const zones = computeZones(readLayout(ls.getItem(LAYOUT_KEY)));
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
  const zones = computeZones(readLayout(ls.getItem(LAYOUT_KEY)));
  const body = h("div", { className: "layout-editor" });
  const place = (id, zone, position) => {
    ls.setItem(LAYOUT_KEY, JSON.stringify(moveButton(readLayout(ls.getItem(LAYOUT_KEY)), id, zone, position)));
    CV.applyButtonLayout();
    CV.openLayoutEditor();
  };
  const names = { top: "Top bar", side: "Sidebar", hidden: "Hidden" };
  for (const [zone, ids] of Object.entries(zones)) {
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
  body.append(h("button", { className: "btn", text: "Reset", on: { click: () => { ls.removeItem(LAYOUT_KEY); CV.applyButtonLayout(); CV.openLayoutEditor(); } } }));
  CV.openToolPage("Button layout", "Move buttons between the top bar, the sidebar or hidden.", body, { noRoute: true });
};

// ---------- shortcuts ----------

const inText = (el) => Boolean(el && (el.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(el.tagName)));

function onKey(e) {
  const mod = e.ctrlKey || e.metaKey;
  const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (e.key === "F12") {
    e.preventDefault();
    window.CV_DESKTOP_OPEN_INSPECTOR?.();
    return;
  }
  if (e.key === "Escape") {
    CV.closePalette();
    CV.closeModal();
    $("findbar")?.classList.add("hidden");
    document.body.classList.remove("reader-mode");
    state.msel.clear();
    CV.renderSelection();
    return;
  }
  if (mod && e.shiftKey && (e.code === "Space" || key === " ")) {
    e.preventDefault();
    CV.openCapture();
    return;
  }
  if (!mod) {
    if ((e.key === "Delete" || e.key === "Backspace") && state.msel.size && !inText(document.activeElement)) {
      e.preventDefault();
      state.blocks = state.blocks.filter((_, i) => !state.msel.has(i));
      state.msel.clear();
      CV.renderBlocks();
      CV.renderSelection();
      CV.scheduleSave();
    }
    return;
  }
  if (key === "k") {
    e.preventDefault();
    CV.openPalette();
  } else if (key === "f" && state.current) {
    e.preventDefault();
    $("findbar")?.classList.remove("hidden");
    $("findInput")?.focus();
  } else if (key === "z" && !e.shiftKey) {
    e.preventDefault();
    const actionAt = state.actionHistory.at(-1)?.at ?? 0;
    if (actionAt > (state.lastBlockEditAt ?? 0)) CV.undoAction();
    else CV.undoBlockEdit();
  } else if ((key === "y" || (key === "z" && e.shiftKey)) && state.current) {
    e.preventDefault();
    CV.redoBlockEdit();
  } else if (e.altKey && key === "n") {
    e.preventDefault();
    CV.createBlankPage();
  } else if (key === "e" && state.current && !inText(document.activeElement)) {
    e.preventDefault();
    CV.exportMarkdown?.();
  } else if (key === "p" && state.current) {
    e.preventDefault();
    window.print();
  } else if (e.shiftKey && key === "l") {
    e.preventDefault();
    CV.cycleTheme();
  } else if (/^[1-9]$/.test(key) && !inText(document.activeElement)) {
    const id = [...state.favs][Number(key) - 1];
    if (id) {
      e.preventDefault();
      CV.openPage(id);
    }
  }
}

// ---------- reminders ----------

async function checkReminders() {
  try {
    const tasks = await CV.api.tasks();
    const today = new Date().toISOString().slice(0, 10);
    const notice = overdueNotice(tasks, today, ls.getItem("taskDueNotifKey"));
    if (!notice) return;
    ls.setItem("taskDueNotifKey", notice.key);
    if ("Notification" in window && Notification.permission === "granted") new Notification(notice.title, { body: notice.body });
    else CV.toast(notice.title);
  } catch {
    /* reminders never interrupt the workspace */
  }
}

// ---------- wiring ----------

const BUTTONS = {
  toggleSide: () => CV.collapseSidebar(!document.body.classList.contains("side-collapsed")),
  showSide: () => CV.collapseSidebar(!document.body.classList.contains("side-collapsed")),
  openMarketplace: () => CV.openMarketplace(),
  newPage: () => CV.createBlankPage(),
  openAppStudioSide: () => CV.openAppStudio(),
  openCalls: () => CV.openProductivityTab("huddle"),
  openFriends: () => CV.openFriends(),
  openActivityTracker: () => CV.openActivity(),
  openTools: () => CV.openTools(),
  openRevisionSide: () => CV.openRevision(),
  openCalendarSide: () => CV.openProductivityTab("calendar"),
  openTrash: () => CV.openTrash(),
  openInfoSide: () => CV.openInfo(),
  openSettings: () => CV.openSettings(),
  accountStatus: () => CV.openMarketplace(),
  topOpenHome: () => CV.openHome(),
  readerBtn: () => document.body.classList.toggle("reader-mode"),
  navBack: () => CV.navTab(-1),
  navFwd: () => CV.navTab(1),
  cmdBtn: () => CV.openPalette(),
  topOpenBrowser: () => CV.routes.open("browser"),
  topOpenTasks: () => CV.openTasks(),
  topOpenGraph: () => CV.openGraph(),
  topOpenStats: () => CV.openStats(),
  topOpenHabits: () => CV.openHabits(),
  topOpenRSS: () => CV.routes.open("rss"),
  pomodoroBtn: () => CV.routes.open("timer"),
  ambientBtn: () => CV.openAmbientPicker(),
  importBtn: () => CV.openImportHub(),
  aiToggle: () => CV.openAI(),
  findClose: () => $("findbar")?.classList.add("hidden"),
  modalBackdrop: () => CV.closeModal(),
  mobileHome: () => CV.openHome(),
  mobileMarket: () => CV.openMarketplace(),
  mobileNew: () => CV.createBlankPage(),
  mobileFriends: () => CV.openFriends(),
  mobileAccount: () => CV.openMarketplace(),
};

function wireButtons() {
  for (const [id, fn] of Object.entries(BUTTONS)) $(id)?.addEventListener("click", fn);
  for (const id of ["importInput", "folderInput"]) {
    $(id)?.addEventListener("change", (e) => {
      importFiles([...e.target.files]);
      e.target.value = "";
    });
  }
  $("jsonInput")?.addEventListener("change", (e) => {
    const file = e.target.files[0];
    if (file) importBackup(file);
    e.target.value = "";
  });
  $("fontInput")?.addEventListener("change", async (e) => {
    const file = e.target.files[0];
    if (!file) return;
    const reader = new FileReader();
    reader.onload = () => {
      ls.setItem("userFontUrl", String(reader.result));
      ls.setItem("userFontName", file.name);
      ls.setItem("baseFont", "custom");
      CV.applyTheme();
    };
    reader.readAsDataURL(file);
    e.target.value = "";
  });
  $("modal")?.addEventListener("click", (e) => {
    if (e.target === $("modal")) CV.closeModal();
  });
  $("pageTitle")?.addEventListener("input", () => CV.scheduleSave());
  $("pageTitle")?.addEventListener("keydown", (e) => {
    if (e.key === "Enter") {
      e.preventDefault();
      $("blocks")?.querySelector(".block-text")?.focus();
    }
  });
}

function wireOutsideContent() {
  window.addEventListener("message", (event) => {
    if (!isTrustedExtensionMessage(event, window)) return;
    if (event.data.type === "revision") CV.importRevisionHash(event.data);
    else if (event.data.type === "clip") CV.importClipFromHash(event.data);
  });
  const checkHash = () => {
    const kind = hashImportKind(location.hash);
    if (kind === "revision") CV.importRevisionHash(location.hash);
    else if (kind === "clip") CV.importClipFromHash(location.hash);
  };
  window.addEventListener("hashchange", checkHash);
  window.addEventListener("load", checkHash);
  document.addEventListener("DOMContentLoaded", checkHash);
  for (const delay of [400, 1200, 2500]) window.setTimeout(() => {
    if (hashImportKind(location.hash) === "clip") CV.importClipFromHash(location.hash);
  }, delay);
}

function startVoiceAssistantLoader() {
  if (ls.getItem("cvDideziEnabled") === "0") return;
  const run = () => loadScriptOnce("CV_DIDEZI_MODULE", MODULES.CV_DIDEZI_MODULE).catch(() => {});
  if (typeof window.requestIdleCallback === "function") window.requestIdleCallback(run, { timeout: 4200 });
  else window.setTimeout(run, 1800);
}

async function startup() {
  CV.applyTheme();
  CV.startPinLock();
  CV.refreshAccount();
  try {
    await CV.loadTree();
    if (await CV.migrateSections()) await CV.loadTree();
    const target = chooseStartView({
      pathname: location.pathname,
      hash: location.hash,
      search: location.search,
      lastPage: ls.getItem("lastPage"),
      pages: state.pages,
    });
    await openStartTarget(target);
  } catch (error) {
    CV.toast(error?.message || String(error));
    CV.showView("empty-state");
  }
  document.documentElement.classList.add("cv-ready");
  const warm = () => CV.localStore?.warmSearchIndex().catch(() => {});
  if (typeof window.requestIdleCallback === "function") window.requestIdleCallback(warm, { timeout: 3000 });
  else window.setTimeout(warm, 1500);
  document.dispatchEvent(new CustomEvent("cv:ready"));
}

window.addEventListener("popstate", () => CV.openAppRoute(location.pathname));
let crumbBeforeOffline = null;
window.addEventListener("offline", () => {
  crumbBeforeOffline = [...($("breadcrumb")?.childNodes || [])];
  CV.setBreadcrumb("Offline (read-only)");
});
window.addEventListener("online", () => {
  if (state.current) CV.renderBreadcrumb();
  else if (crumbBeforeOffline) $("breadcrumb")?.replaceChildren(...crumbBeforeOffline);
  crumbBeforeOffline = null;
});
window.addEventListener("load", async () => {
  const m = /^#page-(.+)$/.exec(location.hash);
  if (!m) return;
  history.replaceState(history.state, "", location.pathname + location.search);
  await CV.loadTree();
  CV.openPage(decodeURIComponent(m[1]));
});
document.addEventListener("keydown", onKey);

function onReady() {
  wireButtons();
  wireAssistantPanel();
  wireSidebar();
  if (ls.getItem("cvActivityTrackerEnabled") === "1") CV.loadActivityTracker().catch(() => {});
  startVoiceAssistantLoader();
  CV.applyButtonLayout();
  window.setTimeout(() => {
    checkReminders();
    window.setInterval(checkReminders, 60000);
  }, 3000);
}
if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", onReady);
else onReady();
wireOutsideContent();
// Modules loaded on demand (separate scripts) reach the same context through CV.context.
CV.context = createContext(window, CV);
installFeatures(CV.context);
startup();
