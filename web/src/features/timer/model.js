// Focus timer sessions as plain values: starting from a preset or the builder, phase changes,
// pause, resume, added time, skip and stop. No clock of its own: every step is given `now`.

export const SETTINGS_KEY = "cvTimerSettings";
export const HISTORY_KEY = "cvTimerHistory";
export const LAST_KEY = "cvLastTimer";
export const HISTORY_CAP = 40;
export const HISTORY_SHOWN = 6;
export const TICK_MS = 500;
export const MINUTE = 60_000;

export const DEFAULT_SETTINGS = Object.freeze({
  sound: "chime",
  vibration: true,
  keepAwake: false,
  autoAmbient: false,
  autoStopAmbient: false,
  ambient: "rain",
  autoStartBreak: true,
  autoStartFocus: true,
});

/** Builder ranges, also applied to every configuration at start. */
export const LIMITS = Object.freeze({ minutes: [1, 240], breakMinutes: [0, 90], rounds: [1, 99] });

export const PRESETS = Object.freeze([
  { id: "pomodoro", label: "Pomodoro", minutes: 25, breakMinutes: 5, rounds: 4, cycles: true, tone: "Focus", note: "Classic 4-round focus cycle" },
  { id: "deep", label: "Deep work", minutes: 50, breakMinutes: 10, rounds: 2, cycles: true, tone: "Deep", note: "Long mobile-style focus blocks" },
  { id: "sprint", label: "Sprint", minutes: 15, breakMinutes: 3, rounds: 4, cycles: true, tone: "Fast", note: "Short push with automatic breaks" },
  { id: "flow", label: "Flow 90", minutes: 90, breakMinutes: 15, rounds: 1, cycles: true, tone: "Flow", note: "One serious work session" },
  { id: "meeting", label: "Meeting", minutes: 30, breakMinutes: 0, rounds: 1, cycles: false, tone: "Work", note: "Keep a call bounded" },
  { id: "study", label: "Study set", minutes: 40, breakMinutes: 8, rounds: 3, cycles: true, tone: "Study", note: "Study app style intervals" },
  { id: "stretch", label: "Stretch", minutes: 8, breakMinutes: 0, rounds: 1, cycles: false, tone: "Body", note: "Short movement timer" },
  { id: "meditation", label: "Meditation", minutes: 10, breakMinutes: 0, rounds: 1, cycles: false, tone: "Calm", note: "Quiet countdown" },
  { id: "nap", label: "Power nap", minutes: 20, breakMinutes: 0, rounds: 1, cycles: false, mode: "rest", tone: "Rest", note: "Rest timer with soft alarm" },
  { id: "tea", label: "Tea", minutes: 4, breakMinutes: 0, rounds: 1, cycles: false, tone: "Kitchen", note: "Small everyday timer" },
  { id: "reading", label: "Reading", minutes: 30, breakMinutes: 0, rounds: 1, cycles: false, tone: "Read", note: "Reading or learning block" },
  { id: "workout", label: "Workout", minutes: 1, breakMinutes: 1, rounds: 8, cycles: true, tone: "HIIT", note: "Interval training rounds" },
]);

export const presetById = (id) => PRESETS.find((p) => p.id === id) || null;

export const ALARM_SOUNDS = Object.freeze([["chime", "Chime"], ["bell", "Bell"], ["digital", "Digital"], ["soft", "Soft"], ["none", "Silent"]]);
const MODES = new Set(["focus", "break", "rest"]);

/**
 * A whole number from a field or stored value, `fallback` when it is empty or not a number,
 * clamped to [lo, hi].
 */
export function readNumber(value, fallback, [lo, hi]) {
  const text = typeof value === "string" ? value.trim() : value;
  const n = text === "" || text === null || text === undefined || typeof text === "boolean" ? NaN : Number(text);
  const picked = Number.isFinite(n) ? Math.round(n) : fallback;
  return Math.min(hi, Math.max(lo, picked));
}

const POMODORO = PRESETS[0];

/** A configuration with every field readable and inside the builder ranges. */
export function normalizeConfig(config = {}, fallback = POMODORO) {
  const c = config && typeof config === "object" ? config : {};
  const label = typeof c.label === "string" && c.label.trim() ? c.label.trim().slice(0, 80) : "Timer";
  return {
    label,
    minutes: readNumber(c.minutes, fallback.minutes, LIMITS.minutes),
    breakMinutes: readNumber(c.breakMinutes, fallback.breakMinutes, LIMITS.breakMinutes),
    rounds: readNumber(c.rounds, fallback.rounds, LIMITS.rounds),
    cycles: c.cycles === true,
    mode: MODES.has(c.mode) ? c.mode : "focus",
  };
}

/** Settings merged over the defaults; wrong types fall back to the default of that field. */
export function normalizeSettings(stored) {
  const out = { ...DEFAULT_SETTINGS };
  if (!stored || typeof stored !== "object" || Array.isArray(stored)) return out;
  for (const [key, value] of Object.entries(DEFAULT_SETTINGS)) {
    if (typeof stored[key] === typeof value && (typeof value !== "string" || stored[key])) out[key] = stored[key];
  }
  if (!ALARM_SOUNDS.some(([id]) => id === out.sound)) out.sound = DEFAULT_SETTINGS.sound;
  return out;
}

/** A new running session (round 1) from a configuration. */
export function startSession(config, settings, now) {
  const c = normalizeConfig(config);
  const focusMs = c.minutes * MINUTE;
  const breakMs = c.breakMinutes * MINUTE;
  const cycles = c.cycles && breakMs > 0;
  const mode = c.mode === "break" && breakMs === 0 ? "focus" : c.mode;
  const phaseMs = mode === "break" ? breakMs : focusMs;
  return {
    label: c.label,
    focusMs,
    breakMs,
    cycles,
    mode,
    round: 1,
    roundsTarget: cycles ? Math.max(1, c.rounds) : 1,
    running: true,
    remaining: phaseMs,
    end: now + phaseMs,
    phaseMs,
    sound: settings.sound,
    autoStartBreak: settings.autoStartBreak,
    autoStartFocus: settings.autoStartFocus,
    startedAt: now,
    phaseStartedAt: now,
    completedFocusMs: 0,
  };
}

/** What the builder and the last-timer record keep of a configuration. */
export const lastTimerOf = (config) => {
  const c = normalizeConfig(config);
  return { label: c.label, minutes: c.minutes, breakMinutes: c.breakMinutes, rounds: c.rounds, cycles: c.cycles, mode: c.mode };
};

export const remainingOf = (s, now) => (s.running ? Math.max(0, s.end - now) : Math.max(0, s.remaining));

export function progressOf(s, now) {
  if (!s || !(s.phaseMs > 0)) return 0;
  return Math.min(100, Math.max(0, Math.round((1 - remainingOf(s, now) / s.phaseMs) * 100)));
}

export const phaseName = (s) => (!s ? "Ready" : s.mode === "break" ? "Break" : s.mode === "rest" ? "Rest" : "Focus");

/** "mm:ss", or "hh:mm:ss" from one hour on; seconds rounded up. */
export function formatTime(ms) {
  const total = Math.max(0, Math.ceil((Number(ms) || 0) / 1000));
  const two = (n) => String(n).padStart(2, "0");
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const sec = total % 60;
  return h > 0 ? `${two(h)}:${two(m)}:${two(sec)}` : `${two(m)}:${two(sec)}`;
}

export function pause(s, now) {
  if (!s.running) return s;
  return { ...s, running: false, remaining: remainingOf(s, now) };
}

export function resume(s, now) {
  if (s.running) return s;
  return { ...s, running: true, end: now + Math.max(1000, s.remaining) };
}

/** The current phase again from its full length. */
export function restartPhase(s, now) {
  const phaseMs = s.mode === "break" ? s.breakMs : s.focusMs;
  return { ...s, phaseMs, remaining: phaseMs, end: now + phaseMs, running: true, phaseStartedAt: now };
}

/** Adds time to the phase (never less than 1 s left); the dial's full length grows with it. */
export function addTime(s, ms, now) {
  const left = Math.max(1000, remainingOf(s, now) + ms);
  const phaseMs = Math.max(left, s.phaseMs + ms);
  return s.running ? { ...s, end: now + left, remaining: left, phaseMs } : { ...s, remaining: left, phaseMs };
}

const roundLine = (label, round, rounds) => `${label} - round ${round}/${rounds}`;

/**
 * The phase ends (ran out, or skipped): → { session (null when the session is over), notice
 * { title, body }, entry (history entry when over) }. Focus credit is the time the phase actually
 * ran: all of it when it ran out, what had elapsed when it was skipped.
 */
export function completePhase(s, now) {
  const elapsed = Math.min(s.phaseMs, Math.max(0, s.phaseMs - remainingOf(s, now)));
  const completedFocusMs = s.completedFocusMs + (s.mode === "break" ? 0 : elapsed);
  const base = { ...s, completedFocusMs, phaseStartedAt: now };
  if (s.mode !== "break" && s.cycles && s.breakMs > 0) {
    const running = Boolean(s.autoStartBreak);
    return {
      session: { ...base, mode: "break", phaseMs: s.breakMs, remaining: s.breakMs, end: now + s.breakMs, running },
      notice: { key: "breakTime", title: "Break time", body: roundLine(s.label, s.round, s.roundsTarget), vars: { label: s.label, round: s.round, rounds: s.roundsTarget } },
      entry: null,
    };
  }
  if (s.mode === "break" && s.round < s.roundsTarget) {
    const running = Boolean(s.autoStartFocus);
    const round = s.round + 1;
    return {
      session: { ...base, mode: "focus", round, phaseMs: s.focusMs, remaining: s.focusMs, end: now + s.focusMs, running },
      notice: { key: "focusTime", title: "Focus time", body: roundLine(s.label, round, s.roundsTarget), vars: { label: s.label, round, rounds: s.roundsTarget } },
      entry: null,
    };
  }
  return {
    session: null,
    notice: { key: "timerComplete", title: "Timer complete", body: s.label, vars: { label: s.label } },
    entry: { label: s.label, rounds: s.roundsTarget, target: s.roundsTarget, completed: true, at: now, focusMs: completedFocusMs },
  };
}

/** The history entry of a session stopped before its end. */
export const stopEntry = (s, now) => ({ label: s.label, rounds: s.round, target: s.roundsTarget, completed: false, at: now, focusMs: s.completedFocusMs });

const isEntry = (e) => e && typeof e === "object" && typeof e.label === "string" && Number.isFinite(e.at);

/** Stored history, newest first, only readable entries, at most the cap. */
export const readHistory = (value) => (Array.isArray(value) ? value.filter(isEntry).slice(0, HISTORY_CAP) : []);

export const addHistory = (list, entry) => [entry, ...readHistory(list)].slice(0, HISTORY_CAP);

/** "25 min / 5 min break - 4 rounds" */
export function presetSummary(p) {
  let text = `${p.minutes} min`;
  if (p.breakMinutes > 0) text += ` / ${p.breakMinutes} min break`;
  if (p.cycles) text += ` - ${p.rounds} rounds`;
  return text;
}
