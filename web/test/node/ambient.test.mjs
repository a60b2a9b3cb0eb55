// Ambient sounds: the synthesised graphs, the player's fallbacks and failures, the featured
// list, and imported clips (size checked before reading, write failures reported).
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { freshIndexedDB, memoryStorage } from "../support/harness.mjs";
import { FakeAudioContext } from "../support/fake-audio.mjs";
import { createStorage } from "../../src/shell/storage.js";
import { RECIPES, CATALOGUE, normalizeFeatured, resolveId, DEFAULT_FEATURED, clampVolume } from "../../src/features/ambient/catalogue.js";
import { startSynth, band, pinkNoise } from "../../src/features/ambient/synth.js";
import { createPlayer, UNABLE } from "../../src/features/ambient/player.js";
import { createClipStore, MAX_CLIP_BYTES } from "../../src/features/ambient/clips.js";
import { STRINGS } from "../../src/features/ambient/ambient-strings.js";
import { createStrings } from "../../src/shell/i18n.js";

/** Interval timers run by hand. */
function fakeTimers() {
  const intervals = new Map();
  let next = 1;
  return {
    intervals,
    setInterval: (fn, ms) => (intervals.set(next, { fn, ms }), next++),
    clearInterval: (id) => intervals.delete(id),
    setTimeout: () => next++,
    clearTimeout: () => {},
    fire: () => [...intervals.values()].forEach((iv) => iv.fn()),
  };
}

const round = (n) => Math.round(n * 1e6) / 1e6;

describe("synthesised sounds", () => {
  test("each recipe builds its band-passed noise layers, tones and pulses at level × volume", () => {
    const volume = 0.5;
    for (const [id, recipe] of Object.entries(RECIPES)) {
      const audio = new FakeAudioContext();
      const timers = fakeTimers();
      const synth = startSynth(audio, recipe, volume, timers, { random: () => 0.5 });
      const noise = recipe.noise || [];
      assert.equal(audio.sources.length, noise.length, id);
      noise.forEach(([level, lo, hi], i) => {
        const src = audio.sources[i];
        assert.equal(src.loop, true);
        assert.equal(round(src.buffer.duration), 2, "a two-second buffer");
        const filter = src.connectedTo[0];
        assert.equal(filter.type, "bandpass");
        assert.equal(filter.frequency.value, (lo + hi) / 2, `${id} centre`);
        assert.equal(round(filter.Q.value), round(Math.max(0.2, (0.5 * (lo + hi)) / Math.max(1, hi - lo))), `${id} Q`);
        const gain = filter.connectedTo[0];
        assert.equal(round(gain.gain.value), round(level * volume), `${id} level`);
        assert.deepEqual(gain.connectedTo, [audio.destination]);
      });
      const tones = audio.oscillators.filter((o) => o.connectedTo[0].connectedTo[0] === audio.destination);
      assert.deepEqual(tones.map((o) => [o.frequency.value, round(o.connectedTo[0].gain.value)]), (recipe.tones || []).map(([f, l]) => [f, round(l * volume)]), id);
      assert.equal(timers.intervals.size, (recipe.pulses || []).length, `${id} pulses`);
      assert.deepEqual([...timers.intervals.values()].map((iv) => iv.ms), (recipe.pulses || []).map((p) => p[3]));
      synth.stop();
      assert.equal(timers.intervals.size, 0, "pulses end with the sound");
      assert.ok(audio.sources.every((s) => s.stoppedAt !== null && s.disconnected));
    }
  });

  test("rain is two layers, 0.08 on [220, 2200] and 0.025 on [2600, 5200]", () => {
    const audio = new FakeAudioContext();
    startSynth(audio, RECIPES.rain, 1, fakeTimers());
    assert.deepEqual(audio.filters.map((f) => [f.frequency.value, round(f.Q.value)]), [[1210, round(1210 / 1980)], [3900, round(3900 / 2600)]]);
    assert.deepEqual(audio.gains.map((g) => g.gain.value), [0.08, 0.025]);
    assert.deepEqual(band(35, 36), { frequency: 35.5, Q: 35.5 }, "a narrow band");
    assert.equal(band(10, 10).Q, 10, "width never under 1 Hz");
  });

  test("the ocean's 0.12 Hz tone swells the noise gain; a pulse adds a layer removed after its length", () => {
    const audio = new FakeAudioContext();
    startSynth(audio, RECIPES.ocean, 1, fakeTimers());
    const [lfo] = audio.oscillators;
    assert.equal(lfo.frequency.value, 0.12);
    const depth = lfo.connectedTo[0];
    assert.equal(depth.gain.value, 0.025);
    const noiseGain = audio.filters[0].connectedTo[0];
    assert.deepEqual(depth.connectedTo, [noiseGain.gain], "it modulates the noise gain, not the output");

    const storm = new FakeAudioContext();
    const timers = fakeTimers();
    startSynth(storm, RECIPES.storm, 1, timers);
    storm.currentTime = 10;
    timers.fire();
    const pulse = storm.sources.at(-1);
    assert.equal(storm.sources.length, 3);
    assert.equal(pulse.startedAt, 10);
    assert.equal(round(pulse.stoppedAt), round(10 + 0.52 + 0.01), "default length 520 ms");
    assert.equal(pulse.connectedTo[0].frequency.value, 127.5);
    const env = pulse.connectedTo[0].connectedTo[0].gain.events.filter((e) => e.type === "linearRampToValueAtTime");
    assert.deepEqual(env.map((e) => round(e.v)), [0.04, 0]);
  });

  test("volume changes apply to the playing graph", () => {
    const audio = new FakeAudioContext();
    const synth = startSynth(audio, RECIPES.night, 0.5, fakeTimers());
    synth.setVolume(1);
    assert.deepEqual(audio.gains.map((g) => round(g.gain.value)), [0.025, 0.01]);
  });

  test("pink noise is bounded and not silent", () => {
    let seed = 7;
    const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
    const data = pinkNoise(16000, random);
    const rms = Math.sqrt(data.reduce((a, v) => a + v * v, 0) / data.length);
    assert.ok(rms > 0.01 && rms < 0.5, `rms ${rms}`);
    assert.ok(data.every((v) => Math.abs(v) < 1));
  });
});

/** Audio elements whose sources play when listed in `playable`. */
function elementFactory(playable = new Set()) {
  const made = [];
  const make = () => {
    const el = {
      src: "", loop: false, volume: 1, paused: true, attrs: {},
      play() {
        if (playable.has(el.src)) {
          el.paused = false;
          return Promise.resolve();
        }
        return Promise.reject(new Error("The element has no supported sources."));
      },
      pause() {
        el.paused = true;
      },
      removeAttribute(name) {
        if (name === "src") el.src = "";
      },
      load() {},
    };
    made.push(el);
    return el;
  };
  make.made = made;
  return make;
}

function playerRig({ playable, clips = { get: async () => null }, stored = {} } = {}) {
  const ls = memoryStorage(stored);
  const storage = createStorage(ls);
  const audio = new FakeAudioContext();
  const states = [];
  const makeElement = elementFactory(playable);
  const timers = fakeTimers();
  const player = createPlayer({ storage, clips, audio: { wake: () => audio }, makeElement, timers, onChange: (s) => states.push(s), random: () => 0.5 });
  return { player, ls, audio, states, makeElement, timers };
}

describe("player", () => {
  test("a recording that cannot play falls back to its synthesised sound and is not asked for again", async () => {
    const r = playerRig();
    const state = await r.player.play("rain");
    assert.deepEqual(state, { id: "rain", playing: true, kind: "synth" });
    assert.equal(r.makeElement.made[0].src, "", "the failed element was emptied");
    assert.equal(r.ls.getItem("ambient"), "rain");
    assert.equal(r.audio.sources.length, 2);
    await r.player.play("rain");
    assert.equal(r.makeElement.made.length, 1, "the missing recording is remembered");
    assert.equal(r.player.recordingMissing("rain"), true);
  });

  test("a recording that plays loops at the stored volume; a volume change reaches it at once", async () => {
    const r = playerRig({ playable: new Set(["/ambient/wind-chimes.ogg"]), stored: { ambientVolume: "0.3" } });
    assert.equal((await r.player.play("chimes")).kind, "recording");
    const [el] = r.makeElement.made;
    assert.deepEqual([el.loop, el.volume], [true, 0.3]);
    r.player.setVolume(0.8);
    assert.deepEqual([el.volume, r.ls.getItem("ambientVolume")], [0.8, "0.8"]);
    await r.player.play("off");
    assert.equal(el.paused, true);
    assert.equal(r.ls.getItem("ambient"), null);
  });

  test("a sound with no recording that plays and no fallback fails: unlit, nothing stored, a message", async () => {
    const r = playerRig();
    await assert.rejects(r.player.play("pink"), { message: UNABLE });
    assert.equal(r.makeElement.made[0].src, "", "seagulls (alias pink) was tried");
    assert.deepEqual(r.states.at(-1), { id: null, playing: false, kind: null });
    assert.equal(r.ls.getItem("ambient"), null);
    assert.equal(r.player.unavailable("seagulls"), true);
    await assert.rejects(r.player.play("not-a-sound"), { message: UNABLE });
  });

  test("aliases, imported clips and toggling", async () => {
    assert.deepEqual(["pink", "focus", "Forêt", "café", "brown", "space", "", "off", "user:x", "user:", "nope"].map(resolveId),
      ["seagulls", "birds", "forest", "cafe", "road", "temple", "rain", "off", "user:x", null, null]);
    const clips = { get: async (id) => (id === "c1" ? { id: "c1", dataUrl: "data:audio/ogg;base64,AA==" } : null) };
    const r = playerRig({ clips, playable: new Set(["data:audio/ogg;base64,AA==", "/ambient/birds.ogg"]) });
    assert.equal((await r.player.play("user:c1")).kind, "clip");
    await assert.rejects(r.player.play("user:gone"), { message: "Imported sound not found." });
    assert.equal((await r.player.toggle()).id, "rain", "nothing stored: rain");
    assert.equal((await r.player.toggle()).playing, false);
    r.ls.setItem("ambient", "focus");
    assert.equal((await r.player.toggle()).id, "birds");
  });

  test("keyboard is synthesised directly; a newer choice wins over a slower one", async () => {
    const r = playerRig();
    const first = r.player.play("rain");
    const second = r.player.play("keyboard");
    await Promise.all([first, second]);
    assert.equal(r.player.state.id, "keyboard");
    assert.equal(r.makeElement.made.length, 1, "keyboard has no recording");
    assert.equal(r.audio.sources.length, 1, "only keyboard's layer was made");
    assert.deepEqual([clampVolume(null), clampVolume("abc"), clampVolume("0"), clampVolume(5)], [0.55, 0.55, 0.02, 1]);
  });
});

describe("featured sounds", () => {
  test("defaults come back only when the list is absent, unreadable or names an unknown sound", () => {
    const cases = [
      [undefined, DEFAULT_FEATURED],
      ["not a list", DEFAULT_FEATURED],
      [["rain", "ocean"], ["rain", "ocean"]],
      [["forest", "rain", "ocean", "fireplace", "birds", "crickets", "cafe"], ["forest", "rain", "ocean", "fireplace", "birds", "crickets", "cafe"]],
      [["storm", "bogus", "wind"], ["storm", "wind", "rain", "forest", "ocean", "fireplace", "birds", "crickets"]],
      [["pink", "storm", 4, ""], ["seagulls", "storm", "rain", "forest", "ocean", "fireplace", "birds", "crickets"]],
      [["rain", "rain", "temple"], ["rain", "temple"]],
      [[], []],
    ];
    for (const [stored, expected] of cases) assert.deepEqual(normalizeFeatured(stored), [...expected], JSON.stringify(stored));
    const known = (id) => id === "user:a" || CATALOGUE.some((s) => s.id === id);
    assert.deepEqual(normalizeFeatured(["user:a", "user:b"], known), ["user:a", "rain", "forest", "ocean", "fireplace", "birds", "crickets", "cafe"]);
  });
});

describe("imported clips", () => {
  const store = (overrides = {}) => {
    let n = 0;
    return createClipStore({ indexedDB: freshIndexedDB(), now: () => 1000 + n, uuid: () => `clip-${++n}`, readDataUrl: async (f) => `data:${f.type};base64,${f.body}`, ...overrides });
  };

  test("a 30 MB file is refused with its name before a byte is read", async () => {
    let reads = 0;
    const clips = store({ readDataUrl: async () => { reads += 1; return "data:"; } });
    const big = { name: "waves.ogg", type: "audio/ogg", size: 30 * 1000 * 1000 };
    await assert.rejects(clips.add(big), { message: "waves.ogg is larger than 25 MB." });
    await assert.rejects(clips.add({ name: "notes.txt", type: "text/plain", size: 10 }), { message: "notes.txt is not an audio file." });
    assert.equal(reads, 0);
    assert.deepEqual(await clips.list(), []);
    assert.equal(MAX_CLIP_BYTES, 25_000_000);
  });

  test("clips are kept, listed newest first, read back and removed", async () => {
    const clips = store();
    await clips.add({ name: "rain at night.mp3", type: "audio/mpeg", size: 3, body: "AAA" });
    await clips.add({ name: ".ogg", type: "audio/ogg", size: 2, body: "BB" });
    const list = await clips.list();
    assert.deepEqual(list.map((c) => [c.id, c.name]), [["clip-2", "Imported sound"], ["clip-1", "rain at night"]]);
    assert.deepEqual(await clips.get("clip-1"), { id: "clip-1", name: "rain at night", type: "audio/mpeg", size: 3, dataUrl: "data:audio/mpeg;base64,AAA", created_at: 1001 });
    await clips.remove("clip-1");
    assert.equal(await clips.get("clip-1"), null);
  });

  test("a write the database refuses is reported, and the clip is not listed", async () => {
    const idb = freshIndexedDB();
    const clips = createClipStore({ indexedDB: idb, uuid: () => "x", readDataUrl: async () => "data:audio/ogg;base64,AA" });
    await clips.list(); // opens the database
    const proto = Object.getPrototypeOf((await new Promise((res) => { const r = idb.open("corvella-ambient-sounds-v1", 1); r.onsuccess = () => res(r.result); })).transaction("clips", "readwrite").objectStore("clips"));
    const put = proto.put;
    proto.put = function refuse() {
      throw Object.assign(new Error("The quota has been exceeded."), { name: "QuotaExceededError" });
    };
    try {
      await assert.rejects(clips.add({ name: "song.ogg", type: "audio/ogg", size: 10 }), /song\.ogg could not be saved: The quota has been exceeded\./);
    } finally {
      proto.put = put;
    }
    assert.deepEqual(await clips.list(), []);
  });

  test("a clip whose file has no name is named in the interface language", async () => {
    const clips = store({ unnamed: () => "インポートしたサウンド" });
    await clips.add({ name: ".ogg", type: "audio/ogg", size: 2, body: "BB" });
    await clips.add({ name: "waves.ogg", type: "audio/ogg", size: 2, body: "CC" });
    assert.deepEqual((await clips.list()).map((c) => c.name), ["waves", "インポートしたサウンド"]);
  });

  test("a refused file is named in the words of the interface language, the English message kept", async () => {
    const clips = store();
    const cases = [
      [{ name: "waves.ogg", type: "audio/ogg", size: 30e6 }, "es", "waves.ogg ocupa más de 25 MB.", "waves.ogg is larger than 25 MB."],
      [{ name: "notes.txt", type: "text/plain", size: 10 }, "de", "notes.txt ist keine Audiodatei.", "notes.txt is not an audio file."],
      [{ name: "", type: "", size: 10 }, "ja", "このファイルは音声ファイルではありません。", "This file is not an audio file."],
      [{ name: "notes.txt", type: "text/plain", size: 10 }, "fr", "notes.txt n’est pas un fichier audio.", "notes.txt is not an audio file."],
    ];
    for (const [file, lang, shown, message] of cases) {
      const error = await clips.add(file).then(() => null, (e) => e);
      assert.equal(error?.message, message);
      assert.equal(createStrings(STRINGS, () => lang)(error.key, error.vars), shown, lang);
    }
  });
});
