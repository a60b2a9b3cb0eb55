// The start page of a new tab: greeting and clock, the search form, the favourite groups as
// tiles (dragged onto each other to reorder them) with the group overlay, the favourite panel of
// the "+" tool, and the star of the address field. The start-page settings style the panel.
import { h, clear } from "../../shell/dom.js";
import { createStrings } from "../../shell/i18n.js";
import * as S from "../state.js";
import { HOME_STRINGS } from "../home/strings.js";
import { createHomeStore, HOMEPAGE_BACKUP_FILE } from "../home/home-store.js";
import { presentation, applyPresentation, engineAddress } from "../home/settings.js";
import { MAX_PRESET_BYTES } from "../home/presets.js";
import { installInternalFrame } from "./internal.js";

export const GROUP_DRAG_TYPE = "application/x-corvella-group";
export const SITE_DRAG_TYPE = "application/x-corvella-site";

/** The greeting line: "Hello" before 18:00 local time, "Good evening" from 18:00. */
export function greetingText(t, name, date) {
  const evening = date.getHours() >= 18;
  const who = String(name ?? "").trim();
  if (!who) return t(evening ? "eveningAlone" : "helloAlone");
  return t(evening ? "evening" : "hello", { name: who });
}

export const clockText = (date) => `${String(date.getHours()).padStart(2, "0")}:${String(date.getMinutes()).padStart(2, "0")}`;

export function installStartPage(p) {
  const t = createStrings(HOME_STRINGS, () => p.CV.currentLang());
  const home = createHomeStore({ json: p.json, t, now: p.now, random: p.random });
  let clockTimer = 0;
  let closeOverlay = null;
  let closePanel = null;
  installInternalFrame(p, t);

  // ---------- settings on the panel ----------

  function applyHomeSettings() {
    if (!p.els) return;
    applyPresentation(p.els.root, presentation(home.settings(), new Date(p.now()).getHours()));
  }

  // ---------- the page ----------

  function showStart() {
    p.setMode("page");
    p.setStatus(t("ready"));
    if (p.els.address.value && p.tabs.active().type === "start") p.els.address.value = "";
    applyHomeSettings();
    renderStart();
  }

  function renderStart() {
    const stage = p.els.stage;
    const keepQuery = stage.querySelector("#browserQuery")?.value || "";
    clear(stage);
    p.win.clearInterval(clockTimer);
    const settings = home.settings();
    const date = new Date(p.now());
    const head = h("header", { className: `browser-home-head${settings.greeting || settings.clock ? "" : " hidden"}` },
      settings.greeting ? h("h1", { className: "browser-home-greeting", text: greetingText(t, settings.firstName, date) }) : null,
      settings.clock ? h("div", { className: "browser-home-clock", text: clockText(date) }) : null);
    if (settings.clock) {
      clockTimer = p.win.setInterval(() => {
        const el = head.querySelector(".browser-home-clock");
        if (!el || !el.isConnected) p.win.clearInterval(clockTimer);
        else el.textContent = clockText(new Date(p.now()));
      }, 15000);
    }
    const page = h("div", { className: "browser-home", id: "browserHome" },
      h("div", { className: "browser-home-wallpaper", attrs: { "aria-hidden": "true" } }),
      h("div", { className: "browser-home-content" },
        head,
        searchForm(settings, keepQuery),
        tools(),
        groupsView()));
    stage.append(page);
  }

  function searchForm(settings, value) {
    const query = h("input", { id: "browserQuery", className: "browser-home-query", type: "search", value, placeholder: t("queryPlaceholder"), attrs: { "aria-label": t("queryPlaceholder"), autocomplete: "off" } });
    const engine = h("button", { className: "browser-home-engine", type: "button", text: "🔎", title: t("engineButton"), attrs: { "aria-label": t("engineButton") } });
    engine.addEventListener("click", () => {
      const text = query.value.trim();
      if (text) p.openUrl(engineAddress(home.settings().engine, text));
    });
    const voice = h("button", { className: "browser-home-voice", type: "button", text: "🎙", title: t("voice"), attrs: { "aria-label": t("voice") } });
    voice.addEventListener("click", () => voiceSearch(query));
    const submit = h("button", { className: "browser-home-submit", type: "submit", text: "→", title: t("searchSubmit"), attrs: { "aria-label": t("searchSubmit") } });
    const form = h("form", { id: "browserHomeSearch", className: `browser-home-search${settings.showSearch ? "" : " hidden"}` },
      engine, query, h("span", { className: "browser-home-ai", text: t("aiLabel") }), voice, submit);
    form.addEventListener("submit", (e) => {
      e.preventDefault();
      const text = query.value.trim();
      if (text) p.submitAddress(text);
    });
    return form;
  }

  function voiceSearch(query) {
    const Recognition = p.win.SpeechRecognition || p.win.webkitSpeechRecognition;
    if (typeof Recognition !== "function") {
      p.setStatus(t("voiceUnavailable"));
      return;
    }
    try {
      const rec = new Recognition();
      rec.lang = p.win.navigator.language || "fr-FR";
      rec.interimResults = false;
      rec.maxAlternatives = 1;
      rec.onresult = (e) => {
        const text = String(e.results?.[0]?.[0]?.transcript ?? "").trim();
        if (!text) return;
        query.value = text;
        p.submitAddress(text);
      };
      rec.onerror = () => p.setStatus(t("voiceUnavailable"));
      rec.start();
    } catch {
      p.setStatus(t("voiceUnavailable"));
    }
  }

  function tools() {
    const bar = h("div", { className: "browser-home-tools" });
    if (typeof p.CV.openGoals === "function") {
      bar.append(h("button", { className: "browser-home-tool", type: "button", text: `◎ ${t("focus")}`, title: t("focusTitle"), on: { click: () => p.CV.openGoals() } }));
    }
    const add = h("button", { className: "browser-home-tool", id: "browserAddFavourite", type: "button", text: `+ ${t("addFavourite")}`, attrs: { "aria-haspopup": "dialog" } });
    add.addEventListener("click", () => openFavouritePanel(add));
    bar.append(add);
    return bar;
  }

  // ---------- group tiles ----------

  const groupTitle = (g) => g.name ?? (g.nameKey ? t(g.nameKey) : t("myFavourites"));

  function favicon(site) {
    const letter = () => h("span", { className: "browser-home-letter", text: (site.name || S.hostOf(site.url) || "?").trim().charAt(0).toUpperCase() || "?" });
    const src = site.icon || S.faviconFor(site.url);
    const img = h("img", { className: "browser-home-icon", alt: "", src, attrs: { loading: "lazy", referrerpolicy: "no-referrer" } });
    img.addEventListener("error", () => img.replaceWith(letter()));
    return img;
  }

  function groupsView() {
    const groups = home.groups();
    const grid = h("div", { className: "browser-home-groups", id: "browserHomeGroups" });
    for (const group of groups) grid.append(groupTile(group));
    return grid;
  }

  function groupTile(group) {
    const title = groupTitle(group);
    const board = h("div", { className: "browser-home-board" });
    for (let i = 0; i < 9; i += 1) {
      const site = group.sites[i];
      if (!site) {
        board.append(h("span", { className: "browser-home-cell empty" }));
        continue;
      }
      // A favicon opens its site; the rest of the tile opens the group.
      const cell = h("button", { className: "browser-home-cell", type: "button", title: `${site.name}\n${site.url}`, attrs: { "aria-label": site.name, tabindex: "-1" } }, favicon(site));
      cell.addEventListener("click", (e) => {
        e.stopPropagation();
        p.openUrl(site.url);
      });
      board.append(cell);
    }
    const tile = h("div", {
      className: "browser-home-tile", attrs: { role: "button", tabindex: "0", "aria-label": t("groupOpen", { name: title }) },
      dataset: { groupId: group.id || "" },
    }, board, h("span", { className: "browser-home-label", text: title }));
    tile.addEventListener("click", () => openGroup(group.id, title));
    tile.addEventListener("keydown", (e) => {
      if (e.key === "Enter" || e.key === " ") {
        e.preventDefault();
        openGroup(group.id, title);
      }
    });
    if (group.real) {
      tile.draggable = true;
      tile.addEventListener("dragstart", (e) => {
        e.dataTransfer?.setData(GROUP_DRAG_TYPE, group.id);
        if (e.dataTransfer) e.dataTransfer.effectAllowed = "move";
        tile.classList.add("dragging");
      });
      tile.addEventListener("dragend", () => tile.classList.remove("dragging"));
      tile.addEventListener("dragover", (e) => {
        if (![...(e.dataTransfer?.types || [])].includes(GROUP_DRAG_TYPE)) return;
        e.preventDefault();
        tile.classList.add("drop-target");
      });
      tile.addEventListener("dragleave", () => tile.classList.remove("drop-target"));
      tile.addEventListener("drop", (e) => {
        const dragged = e.dataTransfer?.getData(GROUP_DRAG_TYPE);
        tile.classList.remove("drop-target");
        if (!dragged || dragged === group.id) return;
        e.preventDefault();
        home.moveGroup(dragged, group.id);
        renderStart();
      });
    }
    return tile;
  }

  // ---------- group overlay ----------

  /** Opens the overlay of a group (`id` "" for my favourites or a default group, found by title). */
  function openGroup(id, title) {
    closeOverlay?.();
    const release = p.acquire();
    const backdrop = h("div", { className: "browser-home-overlay", id: "browserGroupOverlay" });
    const dialog = h("div", { className: "browser-home-dialog", attrs: { role: "dialog", "aria-modal": "true" } });
    backdrop.append(dialog);
    const keys = (e) => {
      if (e.key === "Escape") {
        e.preventDefault();
        close();
      }
    };
    function close() {
      backdrop.remove();
      p.doc.removeEventListener("keydown", keys, true);
      closeOverlay = null;
      release();
    }
    closeOverlay = close;
    backdrop.addEventListener("click", (e) => {
      if (e.target === backdrop) close();
    });
    p.doc.addEventListener("keydown", keys, true);

    function draw() {
      const groups = home.groups();
      const group = groups.find((g) => (id ? g.id === id : !g.id && groupTitle(g) === title));
      clear(dialog);
      if (!group) {
        close();
        renderStart();
        return;
      }
      const name = groupTitle(group);
      const n = group.sites.length;
      const heading = h("h2", { id: "browserGroupTitle", text: name });
      dialog.setAttribute("aria-labelledby", "browserGroupTitle");
      const closeBtn = h("button", { className: "browser-home-close", type: "button", text: "×", title: t("close"), attrs: { "aria-label": t("close") } });
      closeBtn.addEventListener("click", close);
      const movable = Boolean(home.state());
      const list = h("div", { className: "browser-home-sites" });
      for (const site of group.sites) {
        const btn = h("button", { className: "browser-home-site", type: "button", dataset: { siteId: site.id }, title: site.url },
          favicon(site),
          h("span", { className: "browser-home-site-title", text: site.name }),
          h("span", { className: "browser-home-site-host muted", text: S.hostOf(site.url) || site.url }));
        btn.addEventListener("click", () => {
          close();
          p.openUrl(site.url);
        });
        if (movable && !site.fixed) {
          btn.draggable = true;
          btn.addEventListener("dragstart", (e) => {
            e.dataTransfer?.setData(SITE_DRAG_TYPE, site.id);
            if (e.dataTransfer) e.dataTransfer.effectAllowed = "move";
          });
          dropZone(btn, (siteId) => ({ siteId, where: { groupId: group.id, beforeId: site.id } }));
        }
        list.append(btn);
      }
      const targets = movable ? groups.filter((g) => g.real && g.id !== group.id) : [];
      const knownEmpty = movable ? emptyGroups(groups) : [];
      const moveRow = targets.length || knownEmpty.length || (movable && group.id)
        ? h("div", { className: "browser-home-move" },
          h("h3", { text: t("moveTo") }),
          ...[...targets, ...knownEmpty].map((g) => {
            const target = h("button", { className: "browser-home-target", type: "button", text: groupTitle(g), dataset: { groupId: g.id } });
            dropZone(target, (siteId) => ({ siteId, where: { groupId: g.id } }));
            return target;
          }),
          group.id ? (() => {
            const loose = h("button", { className: "browser-home-target", type: "button", text: t("myFavourites"), dataset: { groupId: "" } });
            dropZone(loose, (siteId) => ({ siteId, where: { groupId: "" } }));
            return loose;
          })() : null)
        : null;
      dialog.append(
        h("header", { className: "browser-home-dialog-head" },
          h("div", {}, heading, h("p", { className: "muted", text: t(n === 1 ? "overlayOne" : "overlayMany", { n }) })),
          closeBtn),
        list);
      if (moveRow) dialog.append(moveRow);
      closeBtn.focus();
    }

    /** Groups of the state without sites: the start page leaves them out, but sites can move there. */
    function emptyGroups(shown) {
      const state = home.state();
      const holder = state && (state.profiles.find((pr) => pr.id === state.activeProfileId) || state.profiles[0] || state);
      if (!holder) return [];
      const seen = new Set(shown.map((g) => g.id));
      return holder.items.filter((i) => i.type === "group" && !seen.has(i.id) && i.id !== id).map((g) => ({ id: g.id, name: g.name || g.title, real: true }));
    }

    function dropZone(el, move) {
      el.addEventListener("dragover", (e) => {
        if (![...(e.dataTransfer?.types || [])].includes(SITE_DRAG_TYPE)) return;
        e.preventDefault();
        el.classList.add("drop-target");
      });
      el.addEventListener("dragleave", () => el.classList.remove("drop-target"));
      el.addEventListener("drop", (e) => {
        el.classList.remove("drop-target");
        const siteId = e.dataTransfer?.getData(SITE_DRAG_TYPE);
        if (!siteId) return;
        e.preventDefault();
        const { where } = move(siteId);
        home.moveSite(siteId, where);
        renderStart();
        draw();
      });
    }

    draw();
    p.doc.body.append(backdrop);
  }

  // ---------- favourite panel ----------

  function download(name, text) {
    const url = p.win.URL.createObjectURL(new p.win.Blob([text], { type: "application/json" }));
    const a = h("a", { href: url, download: name, className: "hidden" });
    p.doc.body.append(a);
    a.click();
    a.remove();
    p.win.setTimeout(() => p.win.URL.revokeObjectURL(url), 1000);
  }

  function report(out) {
    if (out?.message) {
      p.setStatus(out.message);
      p.CV.toast(out.message);
    }
  }

  /** Reads a chosen JSON file and imports it (`after` runs once it is done). */
  function importFile(after) {
    const input = h("input", { type: "file", accept: ".json,application/json", className: "hidden" });
    input.addEventListener("change", async () => {
      const file = input.files?.[0];
      input.remove();
      if (!file) return;
      const out = file.size > MAX_PRESET_BYTES ? home.applyPreset({ ok: false, error: "importTooLarge" }) : home.importText(await file.text());
      refreshAfterChange();
      after?.();
      report(out);
    });
    p.doc.body.append(input);
    input.click();
  }

  function refreshAfterChange() {
    applyHomeSettings();
    if (p.mode !== "native" && p.tabs.active().type === "start" && p.els?.stage.querySelector("#browserHome")) renderStart();
    updateStar();
  }

  /** The popover of the "+" tool, under `anchor`; `view` "menu", "add" or "group". */
  function openFavouritePanel(anchor, view = "menu", { onChange } = {}) {
    closePanel?.();
    const pop = h("div", { className: "browser-home-popover", id: "browserFavouritePanel", attrs: { role: "dialog", "aria-label": t("addFavourite") } });
    let close = () => {};
    const changed = () => {
      refreshAfterChange();
      onChange?.();
    };
    const field = (label, props) => {
      const input = h("input", { ...props, attrs: { "aria-label": label } });
      return [input, h("label", { className: "browser-home-field" }, h("span", { text: label }), input)];
    };
    function draw(which) {
      clear(pop);
      if (which === "add") {
        const [name, nameRow] = field(t("name"), { type: "text" });
        const typed = p.els.stage.querySelector("#browserQuery")?.value.trim() || "";
        const [url, urlRow] = field(t("address"), { type: "text", value: typed, placeholder: "https://" });
        const form = h("form", { className: "browser-home-form" }, nameRow, urlRow,
          h("div", { className: "browser-home-form-actions" },
            h("button", { className: "btn", type: "button", text: t("cancel"), on: { click: close } }),
            h("button", { className: "btn primary", type: "submit", text: t("save") })));
        form.addEventListener("submit", (e) => {
          e.preventDefault();
          const out = home.addCustom(name.value, url.value);
          // An address that cannot be used is refused quietly: the form stays open.
          if (!out.ok && out.message === t("badAddress")) {
            url.focus();
            return;
          }
          close();
          changed();
          report(out);
        });
        pop.append(h("h3", { text: t("addFavourite") }), form);
        name.focus();
      } else if (which === "group") {
        const [name, nameRow] = field(t("name"), { type: "text" });
        const form = h("form", { className: "browser-home-form" }, nameRow,
          h("div", { className: "browser-home-form-actions" },
            h("button", { className: "btn", type: "button", text: t("cancel"), on: { click: close } }),
            h("button", { className: "btn primary", type: "submit", text: t("create") })));
        form.addEventListener("submit", (e) => {
          e.preventDefault();
          const out = home.createGroup(name.value);
          if (!out.ok && !out.message) return;
          close();
          changed();
          report(out);
        });
        pop.append(h("h3", { text: t("panelGroup") }), form);
        name.focus();
      } else {
        const item = (text, fn) => h("button", { className: "browser-home-menu-item", type: "button", text, on: { click: fn } });
        pop.append(
          item(`+ ${t("addFavourite")}`, () => draw("add")),
          item(`▦ ${t("panelGroup")}`, () => draw("group")),
          item(`⇪ ${t("panelImport")}`, () => {
            close();
            importFile(onChange);
          }),
          item(`⇩ ${t("panelExport")}`, () => {
            close();
            download(HOMEPAGE_BACKUP_FILE, JSON.stringify(home.exportPayload(), null, 2));
          }));
      }
    }
    draw(view);
    close = p.showPopover(pop, anchor, { onClose: () => (closePanel = null) });
    closePanel = close;
    pop.querySelector("input")?.focus();
  }

  // ---------- the star ----------

  function updateStar() {
    if (!p.els) return;
    const tab = p.tabs.active();
    const on = tab?.type === "url" && home.isFavourite(tab.url);
    p.els.star.textContent = on ? "★" : "☆";
    p.els.star.title = t(on ? "starOn" : "starOff");
    p.els.star.setAttribute("aria-label", p.els.star.title);
    p.els.star.classList.toggle("on", on);
  }

  /** The smart favourite: the given address, else the active web tab's, else the typed text. */
  function addSmartFavourite(url = "", title = "") {
    const tab = p.tabs.active();
    const typed = p.els?.stage.querySelector("#browserQuery")?.value || p.els?.address.value || "";
    const address = url || (tab?.type === "url" && tab.url) || typed;
    const out = home.addSmart(address, title || (tab?.type === "url" && tab.url === address ? tab.title : ""));
    p.setStatus(out.message);
    updateStar();
    if (out.added && p.tabs.active().type === "start" && p.els?.stage.querySelector("#browserHome")) renderStart();
    return out;
  }

  Object.assign(p, {
    showStart,
    applyHomeSettings,
    home,
    homeStrings: t,
    openFavouritePanel,
    importFavouritesFile: importFile,
    downloadJson: download,
    updateStar,
    toggleFavourite: () => addSmartFavourite(),
    addSmartFavourite,
    favourites: () => home.favourites(),
  });
}
