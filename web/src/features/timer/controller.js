// The one timer session of the workspace: ticking, alarms, notices, history, wake lock and the
// ambient sound the timer starts or stops. Everything outside (clock, timers, storage, audio,
// notifications) is handed in, so the whole flow runs in tests on a fake clock.
import {
  SETTINGS_KEY, HISTORY_KEY, LAST_KEY, TICK_MS, normalizeSettings, normalizeConfig, startSession, lastTimerOf,
  remainingOf, pause, resume, restartPhase, addTime, completePhase, stopEntry, readHistory, addHistory, presetById,
} from "./model.js";
import { playAlarm } from "./alarm.js";

/**
 * createTimer({ now, setInterval, clearInterval, storage, audio, notify, vibrate, wakeLock, ambient })
 *   audio:    { wake() → AudioContext|null (inside a click), get() → AudioContext|null }
 *   notify:   (title, body, notice { key, vars }) → void
 *   vibrate:  (pattern) → void
 *   wakeLock: { acquire(), release() } (never throw)
 *   ambient:  { start(id), stop() }
 */
export function createTimer(deps) {
  const { now, storage } = deps;
  let session = null;
  let tickId = null;
  const listeners = new Set();

  const settings = () => normalizeSettings(storage.readJson(SETTINGS_KEY, null, { legacy: "" }));
  const changed = () => {
    for (const fn of listeners) {
      try {
        fn(session);
      } catch {
        /* a broken view never stops the timer */
      }
    }
  };

  const keepAwake = () => {
    if (session?.running && settings().keepAwake) deps.wakeLock?.acquire?.();
    else deps.wakeLock?.release?.();
  };

  const schedule = () => {
    const want = Boolean(session?.running);
    if (want && tickId === null) tickId = deps.setInterval(tick, TICK_MS);
    if (!want && tickId !== null) {
      deps.clearInterval(tickId);
      tickId = null;
    }
    keepAwake();
  };

  const record = (entry) => storage.writeJson(HISTORY_KEY, addHistory(storage.readJson(HISTORY_KEY, [], { legacy: "" }), entry));

  const alarm = () => {
    const s = session;
    if (s && s.sound !== "none") playAlarm(deps.audio?.get?.(), s.sound);
    if (settings().vibration) deps.vibrate?.([120, 70, 120]);
  };

  const ended = () => {
    if (settings().autoStopAmbient) deps.ambient?.stop?.();
  };

  function finishPhase() {
    alarm();
    const { session: next, notice, entry } = completePhase(session, now());
    deps.notify?.(notice.title, notice.body, notice);
    if (entry) record(entry);
    session = next;
    if (!next) ended();
    schedule();
    changed();
  }

  function tick() {
    if (!session) return schedule();
    if (session.running && remainingOf(session, now()) <= 0) finishPhase();
    else changed();
    return undefined;
  }

  const api = {
    get session() {
      return session;
    },
    settings,
    audio: deps.audio,
    saveSettings(patch) {
      const next = normalizeSettings({ ...settings(), ...patch });
      storage.writeJson(SETTINGS_KEY, next);
      keepAwake();
      return next;
    },
    history: () => readHistory(storage.readJson(HISTORY_KEY, [], { legacy: "" })),
    /** The builder's prefill: the last started configuration, readable and inside the ranges. */
    lastTimer: () => lastTimerOf(storage.readJson(LAST_KEY, presetById("pomodoro"), { legacy: "", accept: (v) => typeof v === "object" && !Array.isArray(v) })),
    onChange(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
    /** Starts a session (replacing any); call from the click that asked for it. */
    start(config) {
      deps.audio?.wake?.();
      const prefs = settings();
      const c = normalizeConfig(config);
      if (session) api.stop();
      session = startSession(c, prefs, now());
      storage.writeJson(LAST_KEY, lastTimerOf(c));
      if (prefs.autoAmbient && prefs.ambient && prefs.ambient !== "off") deps.ambient?.start?.(prefs.ambient);
      deps.askNotifications?.();
      schedule();
      changed();
      return session;
    },
    /** Starts a preset; `label` names the session in the interface language. */
    startPreset(id, label) {
      const p = presetById(id) || presetById("pomodoro");
      return api.start({ label: label || deps.presetLabel?.(p.id) || p.label, minutes: p.minutes, breakMinutes: p.breakMinutes, rounds: p.rounds, cycles: p.cycles, mode: p.mode });
    },
    /** Pause or resume; without a session, a Pomodoro starts. */
    toggle() {
      deps.audio?.wake?.();
      if (!session) return api.startPreset("pomodoro");
      session = session.running ? pause(session, now()) : resume(session, now());
      schedule();
      changed();
      return session;
    },
    restart() {
      deps.audio?.wake?.();
      if (!session) return api.startPreset("pomodoro");
      session = restartPhase(session, now());
      schedule();
      changed();
      return session;
    },
    skip() {
      if (!session) return null;
      deps.audio?.wake?.();
      finishPhase();
      return session;
    },
    addTime(ms) {
      if (!session) return null;
      session = addTime(session, ms, now());
      changed();
      return session;
    },
    /** Stops and records the session (not completed). */
    stop() {
      if (!session) return null;
      const entry = stopEntry(session, now());
      record(entry);
      session = null;
      ended();
      schedule();
      changed();
      return entry;
    },
    /** The page came back into view: a released wake lock is asked for again. */
    visible() {
      keepAwake();
    },
    tick,
  };
  return api;
}
