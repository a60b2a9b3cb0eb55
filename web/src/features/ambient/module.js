// The ambient sounds module, loaded on demand: it takes over CV.setAmbient, CV.toggleAmbient,
// CV.ambientOptions, CV.openAmbient and CV.openAmbientPicker from their loading stubs.
import { CATALOGUE, USER_PREFIX } from "./catalogue.js";
import { createClipStore, readAsDataUrl } from "./clips.js";
import { createPlayer } from "./player.js";
import { createAmbientUi } from "./ui.js";
import { STRINGS } from "./ambient-strings.js";
import { createAudioHolder } from "../timer/alarm.js";

(function install() {
  const win = window;
  const CV = win.CV;
  if (!CV || win.CV_AMBIENT_MODULE) return;
  win.CV_AMBIENT_MODULE = true;
  const ctx = CV.context;
  const doc = ctx.doc;
  let ui = null;

  const uuid = () => (typeof win.crypto?.randomUUID === "function" ? win.crypto.randomUUID()
    : `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 12)}`);
  const words = ctx.strings(STRINGS);
  const clips = createClipStore({ indexedDB: win.indexedDB, now: ctx.now, uuid, readDataUrl: readAsDataUrl(win), unnamed: () => words("unnamedClip") });

  // The top-bar button is lit (and pressed, for assistive technology) while a sound plays.
  const light = (state) => {
    const btn = doc.getElementById("ambientBtn");
    if (btn) {
      btn.classList.toggle("is-lit", state.playing);
      btn.setAttribute("aria-pressed", state.playing ? "true" : "false");
    }
    ui?.refresh();
    doc.dispatchEvent(new win.CustomEvent("cv:ambient-change", { detail: state }));
  };

  const player = createPlayer({
    storage: ctx.storage,
    clips,
    audio: createAudioHolder(win),
    makeElement: () => doc.createElement("audio"),
    timers: { setTimeout: ctx.setTimeout, clearTimeout: ctx.clearTimeout, setInterval: ctx.setInterval, clearInterval: ctx.clearInterval },
    onChange: light,
  });
  ui = createAmbientUi(ctx, { player, clips });

  const shown = async (action) => {
    try {
      return await action();
    } catch (error) {
      ctx.toast(ui.say(error?.message || String(error)));
      return player.state;
    }
  };

  CV.setAmbient = (id) => shown(() => player.play(id));
  CV.toggleAmbient = () => shown(() => player.toggle());
  CV.openAmbient = () => ui.openLibrary();
  CV.openAmbientPicker = () => ui.togglePanel();
  CV.ambientOptions = async () => {
    const list = await ui.loadClips();
    return [
      ...CATALOGUE.filter((s) => !player.unavailable(s.id)).map((s) => ({ id: s.id, label: ui.labelOf(s.id) })),
      ...list.map((c) => ({ id: USER_PREFIX + c.id, label: ui.labelOf(USER_PREFIX + c.id) })),
    ];
  };
})();
