// The quick panel under the top-bar button and the library page.
import { CATALOGUE, FEATURED_KEY, FEATURED_MAX, SLIDER_RANGE, USER_PREFIX, normalizeFeatured, soundById } from "./catalogue.js";
import { STRINGS } from "./ambient-strings.js";

const ICONS = {
  rain: "🌧", forest: "🌲", cafe: "☕", ocean: "🌊", storm: "⛈", wind: "🌬", night: "🌙", fireplace: "🔥", river: "🏞", train: "🚆",
  library: "📚", keyboard: "⌨", seagulls: "🕊", birds: "🐦", crickets: "🦗", crowd: "👥", road: "🚗", chimes: "🎐", temple: "🛕",
};

/**
 * createAmbientUi(ctx, { player, clips, pickFiles }) → { openPanel, closePanel, togglePanel, openLibrary, labelOf, refresh }.
 * The panel holds native tab views hidden while it shows.
 */
export function createAmbientUi(ctx, { player, clips }) {
  const { h, doc, win } = ctx;
  const s = ctx.strings(STRINGS);
  let clipList = [];
  let panel = null;
  let release = null;
  let library = null;

  const labelOf = (id) => {
    if (id?.startsWith(USER_PREFIX)) {
      const clip = clipList.find((c) => USER_PREFIX + c.id === id);
      return s("importedLabel", { name: clip ? clip.name : "?" });
    }
    return soundById(id) ? s(`l_${id}`) : id;
  };
  const loadClips = async () => {
    try {
      clipList = await clips.list();
    } catch {
      clipList = [];
    }
    return clipList;
  };
  const isKnown = (id) => Boolean(soundById(id)) || clipList.some((c) => USER_PREFIX + c.id === id);
  const featured = () => normalizeFeatured(ctx.storage.readJson(FEATURED_KEY, null, { legacy: "" }), isKnown);
  const chipKey = () => JSON.stringify(featured().map((id) => [id, labelOf(id)]));

  const play = async (id) => {
    try {
      await player.play(id);
    } catch (error) {
      ctx.toast(s(error.message));
    }
  };
  const pressSound = (id) => (player.state.playing && player.state.id === id ? play("off") : play(id));

  const volumeSlider = () => {
    const slider = h("input", {
      type: "range", className: "ambient-volume",
      attrs: { min: String(SLIDER_RANGE[0]), max: String(SLIDER_RANGE[1]), step: "0.05", "aria-label": s("volume") },
      on: { input: (e) => player.setVolume(e.target.value) },
    });
    // The value only after the range, or the default 0…100 range rounds it away.
    slider.value = String(player.volume());
    return slider;
  };

  // ---- quick panel ----
  const onOutside = (e) => {
    if (!panel) return;
    const btn = doc.getElementById("ambientBtn");
    if (panel.contains(e.target) || btn?.contains(e.target)) return;
    closePanel();
  };
  const onKey = (e) => {
    if (e.key === "Escape") closePanel();
  };
  function place() {
    if (!panel) return;
    const width = Math.min(380, win.innerWidth - 16);
    panel.style.width = `${width}px`;
    const btn = doc.getElementById("ambientBtn");
    const r = btn && btn.offsetParent !== null ? btn.getBoundingClientRect() : { bottom: 48, right: win.innerWidth - 8 };
    const left = Math.max(8, Math.min(win.innerWidth - width - 8, r.right - width));
    const top = Math.max(8, Math.min(r.bottom + 6, win.innerHeight - panel.offsetHeight - 8));
    panel.style.left = `${left}px`;
    panel.style.top = `${top}px`;
  }
  function closePanel() {
    if (!panel) return;
    panel.remove();
    panel = null;
    release?.();
    release = null;
    doc.removeEventListener("pointerdown", onOutside, true);
    doc.removeEventListener("keydown", onKey, true);
    win.removeEventListener("resize", place);
  }
  function drawPanel() {
    if (!panel) return;
    ctx.clear(panel);
    const { id: current, playing } = player.state;
    const grid = h("div", { className: "ambient-grid" }, ...featured().map((id) => {
      const on = playing && current === id;
      const off = player.unavailable(id);
      return h("button", {
        type: "button", className: `ambient-chip${on ? " on" : ""}`, dataset: { sound: id }, disabled: off,
        title: off ? s("unavailable") : null,
        attrs: { "aria-pressed": on ? "true" : "false" },
        on: { click: () => pressSound(id) },
      }, h("span", { className: "ambient-icon", text: ICONS[id] || "♪", attrs: { "aria-hidden": "true" } }), h("span", { text: labelOf(id) }));
    }));
    panel.append(
      h("div", { className: "ambient-panel-head" },
        h("div", {}, h("strong", { text: s("panelTitle") }), h("div", { className: "muted", text: s("panelSub") })),
        h("button", { type: "button", className: "icon-btn", text: "×", title: s("close"), attrs: { "aria-label": s("close") }, on: { click: closePanel } })),
      grid,
      h("label", { className: "ambient-volume-row" }, h("span", { text: s("volume") }), volumeSlider()),
      h("div", { className: "ambient-panel-foot" },
        h("button", { type: "button", className: "btn", id: "ambientStop", text: s("stop"), disabled: !playing, on: { click: () => play("off") } }),
        h("button", { type: "button", className: "btn", text: s("openLibrary"), on: { click: () => { closePanel(); openLibrary(); } } })));
  }
  async function openPanel() {
    if (panel) return panel;
    panel = h("div", { id: "ambientPanel", className: "floating ambient-panel", attrs: { role: "dialog", "aria-label": s("panelTitle") } });
    release = ctx.holdOverlay();
    doc.body.append(panel);
    drawPanel();
    place();
    doc.addEventListener("pointerdown", onOutside, true);
    doc.addEventListener("keydown", onKey, true);
    win.addEventListener("resize", place);
    // Imported clips are known only once the list is read. Redraw then only if the chips change,
    // so a chip pressed while the list loads is not replaced under the pointer.
    const opened = panel;
    const chips = chipKey();
    await loadClips();
    if (panel === opened && chipKey() !== chips) {
      drawPanel();
      place();
    }
    return panel;
  }
  const togglePanel = () => (panel ? closePanel() : openPanel());

  // ---- library page ----
  const saveFeatured = (list) => ctx.storage.writeJson(FEATURED_KEY, list);
  const toggleFeatured = (id) => {
    const list = featured();
    if (list.includes(id)) saveFeatured(list.filter((x) => x !== id));
    else if (list.length >= FEATURED_MAX) ctx.toast(s("featuredFull"));
    else saveFeatured([...list, id]);
    refresh();
  };
  /** What is known of a sound's source: its recording plays, it is synthesised, or neither can play. */
  const statusOf = (sound) => {
    if (player.unavailable(sound.id)) return s("unavailable");
    if (!sound.file || player.recordingMissing(sound.id)) return s("synthesised");
    return player.recordingPlays(sound.id) ? s("recording") : "";
  };
  const row = (id, label, detail, { clip = null, unavailable = false } = {}) => {
    const { id: current, playing } = player.state;
    const on = playing && current === id;
    const isFeatured = featured().includes(id);
    return h("li", { className: `ambient-row${on ? " on" : ""}${unavailable ? " unavailable" : ""}`, dataset: { sound: id } },
      h("span", { className: "ambient-icon", text: clip ? "♪" : ICONS[id] || "♪", attrs: { "aria-hidden": "true" } }),
      h("span", { className: "ambient-row-text" }, h("strong", { text: label }), h("span", { className: "muted", text: detail })),
      h("button", { type: "button", className: `btn small${on ? " primary" : ""}`, text: on ? s("playing") : s("play"), disabled: unavailable, attrs: { "aria-pressed": on ? "true" : "false" }, on: { click: () => pressSound(id) } }),
      h("button", { type: "button", className: "btn small", text: isFeatured ? `★ ${s("featured")}` : `☆ ${s("feature")}`, attrs: { "aria-pressed": isFeatured ? "true" : "false" }, on: { click: () => toggleFeatured(id) } }),
      clip ? h("button", { type: "button", className: "btn small danger", text: s("remove"), on: { click: () => removeClip(clip) } }) : null);
  };
  async function removeClip(clip) {
    const ok = await ctx.confirm(s("removeConfirm"), { okText: s("removeOk"), danger: true });
    if (!ok) return;
    const id = USER_PREFIX + clip.id;
    try {
      await clips.remove(clip.id);
    } catch (error) {
      ctx.toast(error?.message || String(error));
      return;
    }
    if (player.state.id === id || ctx.storage.readText("ambient", "") === id) await play("off");
    const list = featured();
    if (list.includes(id)) saveFeatured(list.filter((x) => x !== id));
    await loadClips();
    refresh();
  }
  async function importFiles(files) {
    for (const file of files) {
      try {
        const clip = await clips.add(file);
        ctx.toast(s("importedDone", { name: clip.name }));
      } catch (error) {
        ctx.toast(error?.key ? s(error.key, error.vars) : error?.message || String(error));
      }
    }
    await loadClips();
    refresh();
  }
  function drawLibrary() {
    if (!library?.root.isConnected) return;
    const { root } = library;
    ctx.clear(root);
    const input = h("input", { type: "file", className: "hidden", attrs: { accept: "audio/*", multiple: "" }, on: { change: (e) => { importFiles([...e.target.files]); e.target.value = ""; } } });
    root.append(
      h("div", { className: "ambient-lib-bar" },
        h("label", { className: "ambient-volume-row" }, h("span", { text: s("volume") }), volumeSlider()),
        h("button", { type: "button", className: "btn", text: s("stop"), disabled: !player.state.playing, on: { click: () => play("off") } }),
        h("button", { type: "button", className: "btn primary", id: "ambientImport", text: s("importSounds"), on: { click: () => input.click() } }), input),
      h("h2", { text: s("sounds") }),
      h("ul", { className: "ambient-list" }, ...CATALOGUE.map((sound) => row(sound.id, labelOf(sound.id), [s(`d_${sound.id}`), statusOf(sound)].filter(Boolean).join(" · "), { unavailable: player.unavailable(sound.id) }))),
      h("h2", { text: s("imported") }),
      h("p", { className: "muted", text: s("importHint") }),
      clipList.length
        ? h("ul", { className: "ambient-list" }, ...clipList.map((clip) => row(USER_PREFIX + clip.id, labelOf(USER_PREFIX + clip.id), `${(clip.size / 1_000_000).toFixed(1)} MB`, { clip })))
        : h("p", { className: "muted", text: s("noImported") }));
  }
  async function openLibrary() {
    closePanel();
    const root = h("div", { className: "ambient-library" });
    library = { root };
    ctx.openToolPage(s("libraryTitle"), s("librarySub"), root, { className: "ambient-view", route: "ambient" });
    drawLibrary();
    await loadClips();
    drawLibrary();
    return root;
  }
  function refresh() {
    drawPanel();
    drawLibrary();
  }

  /** A message in the interface language when the table has it, else as it is. */
  const say = (message) => s(message);
  return { openPanel, closePanel, togglePanel, openLibrary, refresh, labelOf, loadClips, say, get clips() {
    return clipList;
  } };
}
