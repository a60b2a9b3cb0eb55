// Focus timer on a fake clock and fake timers: phases, rounds, skip credit, added time, history
// and the builder's unreadable inputs; alarms on a fake AudioContext.
import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { createTimer } from "../../src/features/timer/controller.js";
import { createStorage } from "../../src/shell/storage.js";
import { playAlarm } from "../../src/features/timer/alarm.js";
import { createNotifier, createWakeLock } from "../../src/features/timer/system.js";
import {
  normalizeConfig, formatTime, progressOf, presetSummary, PRESETS, HISTORY_CAP, MINUTE, startSession, DEFAULT_SETTINGS,
} from "../../src/features/timer/model.js";
import { memoryStorage } from "../support/harness.mjs";
import { FakeAudioContext } from "../support/fake-audio.mjs";

/** A timer on a fake clock whose intervals run when the clock is advanced. */
function rig({ settings = {}, stored = {} } = {}) {
  let t = Date.UTC(2026, 0, 5, 9, 0, 0);
  const intervals = new Map();
  let nextId = 1;
  const ls = memoryStorage({ cvTimerSettings: JSON.stringify({ ...settings }), ...stored });
  const storage = createStorage(ls);
  const audio = new FakeAudioContext();
  const log = { notices: [], ambient: [], vibrations: 0, wake: [] };
  const timer = createTimer({
    now: () => t,
    setInterval: (fn, ms) => {
      const id = nextId++;
      intervals.set(id, { fn, ms, due: t + ms });
      return id;
    },
    clearInterval: (id) => intervals.delete(id),
    storage,
    audio: { wake: () => audio, get: () => audio },
    notify: (title, body) => log.notices.push(`${title} | ${body}`),
    vibrate: () => (log.vibrations += 1),
    wakeLock: { acquire: () => log.wake.push("on"), release: () => log.wake.push("off") },
    ambient: { start: (id) => log.ambient.push(`start ${id}`), stop: () => log.ambient.push("stop") },
  });
  /** Moves the clock, running due intervals in order. */
  const advance = (ms) => {
    const until = t + ms;
    for (;;) {
      const due = [...intervals.entries()].filter(([, iv]) => iv.due <= until).sort((a, b) => a[1].due - b[1].due)[0];
      if (!due) break;
      const [, iv] = due;
      t = iv.due;
      iv.due += iv.ms;
      iv.fn();
    }
    t = until;
  };
  const history = () => JSON.parse(ls.getItem("cvTimerHistory") || "[]");
  return { timer, advance, log, ls, history, audio, intervals, now: () => t };
}

describe("phases and rounds", () => {
  test("workout: 8 rounds of 1 min focus and 1 min break, one completed entry at the end", () => {
    const r = rig();
    r.timer.startPreset("workout");
    r.advance(60_000 + 500);
    assert.equal(r.timer.session.mode, "break");
    assert.equal(r.timer.session.round, 1);
    r.advance(16 * 60_000);
    assert.equal(r.timer.session, null);
    assert.equal(r.log.notices.length, 16);
    assert.equal(r.log.notices[0], "Break time | Workout - round 1/8");
    assert.equal(r.log.notices[1], "Focus time | Workout - round 2/8");
    assert.equal(r.log.notices.at(-1), "Timer complete | Workout");
    assert.deepEqual(r.history().map(({ at, ...e }) => e), [{ label: "Workout", rounds: 8, target: 8, completed: true, focusMs: 8 * MINUTE }]);
    assert.equal(r.intervals.size, 0, "the tick stops with the session");
    assert.ok(r.audio.oscillators.length >= 16 * 3, "an alarm at every phase end");
  });

  test("builder with alternation on and a break of 0 runs a single round", () => {
    const r = rig();
    const s = r.timer.start({ label: "Write", minutes: "10", breakMinutes: "0", rounds: "5", cycles: true });
    assert.equal(s.cycles, false);
    assert.equal(s.roundsTarget, 1);
    r.advance(10 * MINUTE + 500);
    assert.equal(r.timer.session, null);
    assert.deepEqual(r.history().map((e) => [e.label, e.completed, e.rounds, e.target, e.focusMs]), [["Write", true, 1, 1, 10 * MINUTE]]);
  });

  test("with autoStartBreak off the break waits, paused, at its full length", () => {
    const r = rig({ settings: { autoStartBreak: false } });
    r.timer.startPreset("pomodoro");
    r.advance(25 * MINUTE + 500);
    const s = r.timer.session;
    assert.deepEqual([s.mode, s.running, s.remaining], ["break", false, 5 * MINUTE]);
    r.advance(10 * MINUTE);
    assert.equal(r.timer.session.remaining, 5 * MINUTE, "nothing counts while it waits");
    r.timer.toggle();
    r.advance(5 * MINUTE + 500);
    assert.deepEqual([r.timer.session.mode, r.timer.session.round, r.timer.session.running], ["focus", 2, true]);
  });

  test("the power nap runs as a rest phase and credits its time", () => {
    const r = rig();
    assert.equal(r.timer.startPreset("nap").mode, "rest");
    r.advance(20 * MINUTE + 500);
    assert.equal(r.history()[0].focusMs, 20 * MINUTE);
  });
});

describe("controls", () => {
  test("stopping during round 2 of a Pomodoro records round 2 of 4 and 25 minutes of focus", () => {
    const r = rig({ settings: { autoStopAmbient: true } });
    r.timer.startPreset("pomodoro");
    r.advance(30 * MINUTE + 1000);
    r.advance(7 * MINUTE);
    assert.equal(r.timer.session.round, 2);
    r.timer.stop();
    const [entry] = r.history();
    assert.deepEqual([entry.completed, entry.rounds, entry.target, entry.focusMs], [false, 2, 4, 25 * MINUTE]);
    assert.deepEqual(r.log.ambient, ["stop"]);
    assert.equal(r.timer.session, null);
  });

  test("skip credits only the focus time that elapsed, with the alarm", () => {
    const r = rig();
    r.timer.startPreset("pomodoro");
    r.advance(10 * MINUTE);
    const before = r.audio.oscillators.length;
    r.timer.skip();
    assert.equal(r.timer.session.mode, "break");
    assert.equal(r.timer.session.completedFocusMs, 10 * MINUTE);
    assert.ok(r.audio.oscillators.length > before, "skipping sounds the alarm");
    r.timer.skip(); // the break credits nothing
    assert.equal(r.timer.session.completedFocusMs, 10 * MINUTE);
    r.timer.skip(); // skipped at once: no focus time
    r.timer.stop();
    assert.equal(r.history()[0].focusMs, 10 * MINUTE);
  });

  test("adding time to a paused session with 10 s left leaves 70 s; never less than 1 s", () => {
    const r = rig();
    r.timer.start({ minutes: 1 });
    r.advance(50_000);
    r.timer.toggle();
    assert.equal(r.timer.session.remaining, 10_000);
    r.timer.addTime(MINUTE);
    assert.equal(r.timer.session.remaining, 70_000);
    r.timer.toggle();
    r.timer.addTime(5 * MINUTE);
    assert.equal(r.timer.session.end - r.now(), 370_000);
    assert.equal(progressOf(r.timer.session, r.now()), 12, "50 s run of a phase grown to 7 min");
  });

  test("resume waits at least a second; restart runs the phase again; pause with no session starts a Pomodoro", () => {
    const r = rig();
    assert.equal(r.timer.toggle().label, "Pomodoro");
    r.advance(3 * MINUTE);
    r.timer.restart();
    assert.equal(r.timer.session.end - r.now(), 25 * MINUTE);
    r.advance(25 * MINUTE - 200);
    r.timer.toggle();
    r.timer.toggle();
    assert.equal(r.timer.session.end - r.now(), 1000);
  });

  test("starting applies the ambient setting and stores the last timer; the wake lock follows the session", () => {
    const r = rig({ settings: { autoAmbient: true, ambient: "ocean", keepAwake: true } });
    r.timer.start({ label: "Essay", minutes: 30, breakMinutes: 5, rounds: 2, cycles: true });
    assert.deepEqual(r.log.ambient, ["start ocean"]);
    assert.deepEqual(JSON.parse(r.ls.getItem("cvLastTimer")), { label: "Essay", minutes: 30, breakMinutes: 5, rounds: 2, cycles: true, mode: "focus" });
    assert.equal(r.log.wake.at(-1), "on");
    r.timer.toggle();
    assert.equal(r.log.wake.at(-1), "off");
    r.timer.toggle();
    r.timer.visible();
    assert.equal(r.log.wake.at(-1), "on", "asked for again when the page shows");
    r.timer.stop();
    assert.equal(r.log.wake.at(-1), "off");
  });
});

describe("history and inputs", () => {
  test("history is newest first and never holds more than 40 entries", () => {
    const old = Array.from({ length: 45 }, (_, i) => ({ label: `old ${i}`, rounds: 1, target: 1, completed: true, at: i, focusMs: 0 }));
    const r = rig({ stored: { cvTimerHistory: JSON.stringify(old) } });
    r.timer.start({ label: "A", minutes: 1 });
    r.timer.stop();
    r.timer.start({ label: "B", minutes: 1 });
    r.advance(MINUTE + 500);
    const list = r.history();
    assert.equal(list.length, HISTORY_CAP);
    assert.deepEqual(list.slice(0, 3).map((e) => e.label), ["B", "A", "old 0"]);
  });

  test("unreadable numbers fall back and are clamped to the builder ranges", () => {
    const cases = [
      [{ minutes: "", breakMinutes: "abc", rounds: undefined }, [25, 5, 4]],
      [{ minutes: "NaN", breakMinutes: null, rounds: "x" }, [25, 5, 4]],
      [{ minutes: "0", breakMinutes: "-3", rounds: "0" }, [1, 0, 1]],
      [{ minutes: "999", breakMinutes: "500", rounds: "1000" }, [240, 90, 99]],
      [{ minutes: " 12.6 ", breakMinutes: 2, rounds: 3 }, [13, 2, 3]],
      [{ minutes: Infinity, breakMinutes: true, rounds: {} }, [25, 5, 4]],
    ];
    for (const [input, expected] of cases) {
      const c = normalizeConfig(input);
      assert.deepEqual([c.minutes, c.breakMinutes, c.rounds], expected, JSON.stringify(input));
    }
    const s = startSession({ minutes: "", cycles: true, rounds: "" }, DEFAULT_SETTINGS, 0);
    assert.equal(formatTime(s.end - 0), "25:00");
  });

  test("an unreadable last timer prefills the Pomodoro and a started session never shows NaN", () => {
    for (const stored of ["{oops", JSON.stringify({ minutes: "abc", breakMinutes: null, rounds: "?" }), JSON.stringify([1, 2])]) {
      const r = rig({ stored: { cvLastTimer: stored } });
      const last = r.timer.lastTimer();
      assert.deepEqual([last.minutes, last.breakMinutes, last.rounds], [25, 5, 4], stored);
      const s = r.timer.start(last);
      assert.equal(formatTime(s.end - r.now()), "25:00");
      r.advance(25 * MINUTE + 500);
      assert.notEqual(r.timer.session?.mode, "focus", "the phase ends");
    }
  });

  test("display: times, progress and preset cards", () => {
    assert.deepEqual([0, 999, 61_000, 59 * MINUTE + 59_001, 60 * MINUTE, 90 * MINUTE + 5000].map(formatTime), ["00:00", "00:01", "01:01", "01:00:00", "01:00:00", "01:30:05"]);
    assert.equal(presetSummary(PRESETS[0]), "25 min / 5 min break - 4 rounds");
    assert.equal(presetSummary(PRESETS.find((p) => p.id === "tea")), "4 min");
  });
});

describe("alarms and notices", () => {
  test("alarm tones: notes 170 ms apart, square digital notes with pauses, soft at a lower gain, none silent", () => {
    const table = [
      ["chime", [523, 659, 784], "sine", 0.22, [0, 0.17, 0.34]],
      ["bell", [880, 659, 523], "sine", 0.22, [0, 0.17, 0.34]],
      ["digital", [440, 440, 660], "square", 0.22, [0, 0.34, 0.68]],
      ["soft", [392, 523], "sine", 0.14, [0, 0.17]],
      ["none", [], "sine", 0, []],
    ];
    for (const [sound, freqs, wave, gain, offsets] of table) {
      const audio = new FakeAudioContext();
      playAlarm(audio, sound);
      assert.deepEqual(audio.oscillators.map((o) => o.frequency.value), freqs, sound);
      for (const o of audio.oscillators) assert.equal(o.type, wave, sound);
      const starts = audio.oscillators.map((o) => o.startedAt);
      assert.deepEqual(starts.map((s) => Math.round((s - starts[0]) * 100) / 100), offsets, sound);
      for (const g of audio.gains) {
        assert.equal(g.gain.value, gain);
        assert.equal(g.gain.events.at(-1).type, "exponentialRampToValueAtTime");
        assert.ok(g.connectedTo.includes(audio.destination));
      }
    }
  });

  test("notices fall back to the in-app notice and never wait on the permission prompt", () => {
    const toasts = [];
    let asked = 0;
    const win = { Notification: { permission: "default", requestPermission: () => { asked += 1; return new Promise(() => {}); } } };
    const n = createNotifier(win, (m) => toasts.push(m));
    n.ask();
    assert.equal(asked, 1);
    assert.equal(n.notify("Break time", "Pomodoro - round 1/4"), "toast");
    assert.deepEqual(toasts, ["Break time - Pomodoro - round 1/4"]);
    const shown = [];
    const granted = { Notification: class { static permission = "granted"; constructor(title, opts) { shown.push([title, opts]); } } };
    assert.equal(createNotifier(granted, () => {}).notify("Timer complete", "Tea"), "system");
    assert.deepEqual(shown, [["Timer complete", { body: "Tea", icon: "/icon.svg" }]]);
  });

  test("a wake lock the browser released is requested again", async () => {
    const locks = [];
    const win = {
      document: { visibilityState: "visible" },
      navigator: { wakeLock: { request: async () => {
        const lock = { released: false, handlers: [], addEventListener: (e, fn) => lock.handlers.push(fn), release: async () => { lock.released = true; } };
        locks.push(lock);
        return lock;
      } } },
    };
    const wl = createWakeLock(win);
    wl.acquire();
    await new Promise((r) => setTimeout(r, 0));
    assert.equal(wl.held, true);
    wl.acquire();
    await new Promise((r) => setTimeout(r, 0));
    assert.equal(locks.length, 1, "a held lock is kept");
    locks[0].released = true; // the page was hidden
    for (const fn of locks[0].handlers) fn();
    wl.acquire();
    await new Promise((r) => setTimeout(r, 0));
    assert.equal(locks.length, 2);
    wl.release();
    assert.equal(locks[1].released, true);
  });
});
