// Plays one ambient sound at a time: a recording, its synthesised stand-in, or an imported clip.
import { soundById, resolveId, RECIPES, USER_PREFIX, CURRENT_KEY, VOLUME_KEY, clampVolume } from "./catalogue.js";
import { startSynth } from "./synth.js";
import { userError } from "./clips.js";

export const UNABLE = "Unable to play this sound.";
const START_TIMEOUT_MS = 8000;

/**
 * createPlayer({ storage, clips, audio, makeElement, timers, onChange, random })
 *   audio:       { wake() → AudioContext|null }  (for synthesised sounds)
 *   makeElement: () → an HTMLAudioElement
 *   timers:      { setTimeout, clearTimeout, setInterval, clearInterval }
 *   onChange:    ({ id, playing, kind }) after every change
 * play(id) resolves to the state; a failure rejects with the message to show, after the sound
 * was stopped, `ambient` removed and the state unlit.
 */
export function createPlayer({ storage, clips, audio, makeElement, timers, onChange = () => {}, random }) {
  let run = 0;
  let elements = [];
  let synth = null;
  let state = { id: null, playing: false, kind: null };
  /** Recordings that failed to load in this session: their sounds go straight to synthesis. */
  const unavailable = new Set();
  const recorded = new Set();

  const set = (next) => {
    state = next;
    onChange({ ...state });
  };

  const stopAll = () => {
    run += 1;
    for (const el of elements) {
      try {
        el.pause();
        el.removeAttribute("src");
        el.load?.();
      } catch {
        /* already stopped */
      }
    }
    elements = [];
    synth?.stop();
    synth = null;
  };

  const volume = () => clampVolume(storage.readText(VOLUME_KEY, null));

  /** Starts a looping element; resolves once it plays, rejects when it cannot. */
  const playElement = (src) => {
    const el = makeElement();
    el.loop = true;
    el.preload = "auto";
    el.volume = volume();
    el.src = src;
    elements.push(el);
    return new Promise((resolve, reject) => {
      const timer = timers.setTimeout(() => reject(new Error("timed out")), START_TIMEOUT_MS);
      Promise.resolve()
        .then(() => el.play())
        .then(() => {
          timers.clearTimeout(timer);
          resolve(el);
        }, (error) => {
          timers.clearTimeout(timer);
          reject(error);
        });
    }).catch((error) => {
      elements = elements.filter((e) => e !== el);
      try {
        el.pause();
        el.removeAttribute("src");
      } catch {
        /* nothing to stop */
      }
      throw error;
    });
  };

  const synthesise = (id) => {
    const ctx = audio.wake();
    if (!ctx) throw userError(UNABLE);
    synth = startSynth(ctx, RECIPES[id], volume(), timers, { random });
  };

  async function start(id, mine) {
    if (id.startsWith(USER_PREFIX)) {
      const clip = await clips.get(id.slice(USER_PREFIX.length));
      if (mine !== run) return null;
      if (!clip || typeof clip.dataUrl !== "string") throw userError("Imported sound not found.");
      await playElement(clip.dataUrl);
      return "clip";
    }
    const sound = soundById(id);
    if (!sound) throw userError(UNABLE);
    if (sound.file && !unavailable.has(id)) {
      try {
        await playElement(`/ambient/${encodeURIComponent(sound.file)}`);
        recorded.add(id);
        return "recording";
      } catch {
        if (mine !== run) return null;
        unavailable.add(id);
      }
    }
    if (!sound.synth) throw userError(UNABLE);
    synthesise(id);
    return "synth";
  }

  const api = {
    get state() {
      return { ...state };
    },
    unavailable: (id) => unavailable.has(id) && !soundById(id)?.synth,
    recordingMissing: (id) => unavailable.has(id),
    recordingPlays: (id) => recorded.has(id),
    volume,
    /** Plays a sound id (aliases accepted, "" = rain, "off" = stop). */
    async play(raw) {
      stopAll();
      const mine = run;
      const id = resolveId(raw);
      if (id === "off") {
        storage.remove(CURRENT_KEY);
        set({ id: null, playing: false, kind: null });
        return api.state;
      }
      try {
        if (!id) throw userError(UNABLE);
        storage.writeText(CURRENT_KEY, id);
        const kind = await start(id, mine);
        if (mine !== run || !kind) return api.state; // a newer choice took over
        set({ id, playing: true, kind });
        return api.state;
      } catch (error) {
        if (mine !== run) return api.state;
        stopAll();
        storage.remove(CURRENT_KEY);
        set({ id: null, playing: false, kind: null });
        throw userError(error?.forUser ? error.message : UNABLE);
      }
    },
    stop: () => api.play("off"),
    /** Stops what plays, else plays the stored sound (rain by default). */
    toggle() {
      if (state.playing) return api.stop();
      return api.play(storage.readText(CURRENT_KEY, "") || "rain");
    },
    /** Stores the volume and applies it at once to what plays. */
    setVolume(value) {
      const v = clampVolume(value);
      storage.writeText(VOLUME_KEY, String(v));
      for (const el of elements) el.volume = v;
      synth?.setVolume(v);
      return v;
    },
  };
  return api;
}
