// The timer page (dial, controls, builder, presets, preferences, recent sessions) and the small
// widget docked in the top bar while a session exists.
import {
  PRESETS, LIMITS, ALARM_SOUNDS, HISTORY_SHOWN, MINUTE, formatTime, progressOf, remainingOf, phaseName, normalizeConfig,
} from "./model.js";
import { playAlarm } from "./alarm.js";

export const FALLBACK_AMBIENT = [
  { id: "rain", label: "Rain" }, { id: "forest", label: "Forest" }, { id: "cafe", label: "Cafe" }, { id: "focus", label: "Focus" }, { id: "ocean", label: "Ocean waves" },
];

/** Sounds the ambient module offers, or the short fallback list while it is absent. */
export async function ambientChoices(CV) {
  try {
    const list = typeof CV.ambientOptions === "function" ? await CV.ambientOptions() : null;
    const clean = Array.isArray(list) ? list.filter((o) => o && typeof o.id === "string").map((o) => ({ id: o.id, label: String(o.label ?? o.id) })) : [];
    return clean.length ? clean : FALLBACK_AMBIENT;
  } catch {
    return FALLBACK_AMBIENT;
  }
}

/** A preset card's line: "25 min / 5 min break - 4 rounds". */
const summary = (s, p) => s("cardMinutes", { n: p.minutes }) + (p.breakMinutes > 0 ? s("cardBreak", { n: p.breakMinutes }) : "") + (p.cycles ? s(p.rounds === 1 ? "cardRoundsOne" : "cardRounds", { n: p.rounds }) : "");

const stateLine = (s, session, running) => (session ? s(running ? "running" : "paused", { phase: s(phaseName(session)) }) : s("ready"));

/** The top-bar widget: phase, label, time and its three buttons. Returns { update(session), off() }. */
export function mountWidget(ctx, s, timer, { openPage }) {
  const { h, doc } = ctx;
  let el = doc.getElementById("pom-widget");
  if (!el) {
    el = h("div", { id: "pom-widget", className: "pom-widget hidden" });
    doc.body.append(el);
  }
  // Docked in the top bar, outside the native tabs' area: never covered by them, never hiding them.
  const topbar = doc.getElementById("topbar");
  const tools = doc.getElementById("top-nav-tools");
  if (topbar && el.parentElement !== topbar) topbar.insertBefore(el, tools && tools.parentElement === topbar ? tools : null);
  el.classList.add("pom-docked");
  el.setAttribute("role", "group");
  el.setAttribute("aria-label", s("widgetLabel"));
  ctx.clear(el);
  const line = h("button", { className: "pom-line", type: "button", title: s("openTimer"), on: { click: () => openPage() } });
  const time = h("span", { className: "pom-time", attrs: { "aria-live": "off" } });
  const toggle = h("button", { id: "pomToggle", className: "btn small", type: "button", on: { click: () => timer.toggle() } });
  const reset = h("button", { id: "pomReset", className: "icon-btn", type: "button", text: "↺", title: s("restart"), attrs: { "aria-label": s("restart") }, on: { click: () => timer.restart() } });
  const close = h("button", { id: "pomClose", className: "icon-btn", type: "button", text: "×", title: s("stop"), attrs: { "aria-label": s("stop") }, on: { click: () => timer.stop() } });
  el.append(line, time, toggle, reset, close);
  const update = (session) => {
    el.classList.toggle("hidden", !session);
    if (!session) return;
    el.dataset.mode = session.mode;
    line.textContent = s("widgetLine", { phase: s(phaseName(session)), label: session.label });
    time.textContent = formatTime(remainingOf(session, ctx.now()));
    toggle.textContent = session.running ? s("pause") : s("resume");
  };
  const off = timer.onChange(update);
  update(timer.session);
  return { el, update, off };
}

function stepper(ctx, s, { id, label, value, range }) {
  const { h } = ctx;
  const [lo, hi] = range;
  const input = h("input", { id, type: "number", className: "timer-num", value: String(value), attrs: { min: String(lo), max: String(hi), step: "1", inputmode: "numeric" } });
  const step = (d) => {
    const n = Number(input.value);
    const base = Number.isFinite(n) && input.value.trim() !== "" ? Math.round(n) : lo;
    input.value = String(Math.min(hi, Math.max(lo, base + d)));
  };
  return {
    input,
    row: h("label", { className: "timer-field" }, h("span", { text: label }),
      h("span", { className: "timer-stepper" },
        h("button", { type: "button", className: "btn small", text: "−", title: s("less"), attrs: { "aria-label": `${s("less")}: ${label}` }, on: { click: () => step(-1) } }),
        input,
        h("button", { type: "button", className: "btn small", text: "+", title: s("more"), attrs: { "aria-label": `${s("more")}: ${label}` }, on: { click: () => step(1) } }))),
  };
}

function historyList(ctx, s, entries) {
  const { h } = ctx;
  if (!entries.length) return h("p", { className: "muted timer-empty", text: s("noHistory") });
  return h("ul", { className: "timer-history" }, ...entries.slice(0, HISTORY_SHOWN).map((e) => {
    const when = new Date(e.at);
    const lang = ctx.CV.currentLang?.() || "en";
    const stamp = `${when.toLocaleDateString(lang)} ${when.toLocaleTimeString(lang, { hour: "2-digit", minute: "2-digit" })}`;
    return h("li", { className: e.completed ? "done" : "stopped" },
      h("strong", { text: e.label }),
      h("span", { text: ` ${e.completed ? s("done") : s("stopped")}${s("historyRounds", { rounds: e.rounds, target: e.target })}` }),
      h("span", { className: "muted", text: stamp }));
  }));
}

/** Builds the page body; returns { root, update(session) }. */
export function buildTimerPage(ctx, s, timer) {
  const { h, CV } = ctx;
  const now = () => ctx.now();

  // Dial and controls
  const state = h("div", { className: "timer-state" });
  const time = h("div", { className: "timer-time", id: "timerTime" });
  const dial = h("div", { className: "timer-dial", id: "timerDial", attrs: { role: "timer", "aria-live": "off" } }, time);
  const phase = h("div", { className: "timer-phase" });
  const bar = h("div", { className: "timer-bar-fill" });
  const percent = h("span", { className: "timer-percent" });
  const toggle = h("button", { id: "timerToggle", className: "btn primary", type: "button", on: { click: () => timer.toggle() } });
  const controls = h("div", { className: "timer-controls" },
    toggle,
    h("button", { className: "btn", type: "button", text: s("restart"), on: { click: () => timer.restart() } }),
    h("button", { className: "btn", type: "button", text: s("skip"), on: { click: () => timer.skip() } }),
    h("button", { className: "btn danger", type: "button", text: s("stop"), on: { click: () => timer.stop() } }));
  const extra = h("div", { className: "timer-controls" },
    h("button", { className: "btn", type: "button", text: s("add1"), on: { click: () => timer.addTime(MINUTE) } }),
    h("button", { className: "btn", type: "button", text: s("add5"), on: { click: () => timer.addTime(5 * MINUTE) } }),
    h("button", { className: "btn", type: "button", text: s("chooseAmbient"), on: { click: () => CV.openAmbientPicker() } }));
  const dialCard = h("section", { className: "timer-card timer-main" }, state, dial, phase,
    h("div", { className: "timer-bar", attrs: { "aria-hidden": "true" } }, bar), percent, controls, extra);

  // Builder, prefilled from the last started session
  const last = timer.lastTimer();
  // A preset's stored English name is shown in the interface language; the default name, not at all.
  const preset = PRESETS.find((p) => p.label === last.label);
  const lastName = preset ? s(`preset_${preset.id}`) : last.label === "Timer" || last.label === s("sessionPlaceholder") ? "" : last.label;
  const name = h("input", { id: "timerName", className: "timer-text", value: lastName, placeholder: s("sessionPlaceholder"), attrs: { maxlength: "80" } });
  const focus = stepper(ctx, s, { id: "timerFocus", label: s("focusMinutes"), value: last.minutes, range: LIMITS.minutes });
  const brk = stepper(ctx, s, { id: "timerBreak", label: s("breakMinutes"), value: last.breakMinutes, range: LIMITS.breakMinutes });
  const rounds = stepper(ctx, s, { id: "timerRounds", label: s("rounds"), value: last.rounds, range: LIMITS.rounds });
  const alternate = h("input", { id: "timerAlternate", type: "checkbox", checked: last.cycles });
  const startBuilt = () => {
    const config = normalizeConfig({ label: name.value.trim() || s("sessionPlaceholder"), minutes: focus.input.value, breakMinutes: brk.input.value, rounds: rounds.input.value, cycles: alternate.checked, mode: last.mode });
    focus.input.value = String(config.minutes);
    brk.input.value = String(config.breakMinutes);
    rounds.input.value = String(config.rounds);
    timer.start(config);
  };
  const builder = h("section", { className: "timer-card timer-builder" },
    h("h2", { text: s("builder") }),
    h("label", { className: "timer-field" }, h("span", { text: s("sessionName") }), name),
    focus.row, brk.row, rounds.row,
    h("label", { className: "timer-check" }, alternate, h("span", { text: s("alternate") })),
    h("button", { id: "timerStart", className: "btn primary", type: "button", text: s("startFocus"), on: { click: startBuilt } }));

  // Presets
  const presets = h("section", { className: "timer-presets-wrap" }, h("h2", { text: s("presets") }),
    h("div", { className: "timer-presets" }, ...PRESETS.map((p) => h("button", {
      className: "timer-preset", type: "button", dataset: { preset: p.id },
      on: { click: () => timer.startPreset(p.id, s(`preset_${p.id}`)) },
    },
    h("span", { className: "tag", text: s(`tone_${p.id}`) }),
    h("strong", { text: s(`preset_${p.id}`) }),
    h("span", { className: "timer-preset-time", text: summary(s, p) }),
    h("span", { className: "muted", text: s(`note_${p.id}`) })))));

  // Preferences
  const prefs = timer.settings();
  const switches = ["vibration", "keepAwake", "autoAmbient", "autoStopAmbient", "autoStartBreak", "autoStartFocus"].map((key) => h("label", { className: "timer-check" },
    h("input", { type: "checkbox", checked: prefs[key], dataset: { setting: key }, on: { change: (e) => timer.saveSettings({ [key]: e.target.checked }) } }),
    h("span", { text: s(key) })));
  const alarmSelect = h("select", { id: "timerAlarm", on: { change: (e) => timer.saveSettings({ sound: e.target.value }) } },
    ...ALARM_SOUNDS.map(([id]) => h("option", { value: id, text: s(id), selected: id === prefs.sound })));
  const preview = h("button", { className: "btn small", type: "button", text: s("preview"), on: { click: () => playAlarm(timer.audio?.wake?.(), alarmSelect.value) } });
  const ambientSelect = h("select", { id: "timerAmbient", on: { change: (e) => timer.saveSettings({ ambient: e.target.value }) } },
    h("option", { value: "off", text: s("ambientOff"), selected: prefs.ambient === "off" }));
  const fillAmbient = async () => {
    const list = await ambientChoices(CV);
    const chosen = timer.settings().ambient;
    const labelOf = (o) => (list === FALLBACK_AMBIENT ? s(`ambient_${o.id}`) : o.label);
    for (const o of list) ambientSelect.append(h("option", { value: o.id, text: labelOf(o), selected: o.id === chosen }));
    if (chosen !== "off" && !list.some((o) => o.id === chosen)) ambientSelect.append(h("option", { value: chosen, text: chosen, selected: true }));
  };
  fillAmbient();
  const preferences = h("section", { className: "timer-card timer-prefs" }, h("h2", { text: s("preferences") }), ...switches,
    h("label", { className: "timer-field" }, h("span", { text: s("alarmSound") }), h("span", { className: "timer-inline" }, alarmSelect, preview)),
    h("label", { className: "timer-field" }, h("span", { text: s("ambientSound") }), ambientSelect));

  // Recent sessions
  const historyBox = h("div", {});
  const history = h("section", { className: "timer-card timer-recent" }, h("h2", { text: s("recent") }), historyBox);
  let shownHistory = "";
  const drawHistory = () => {
    const entries = timer.history();
    const key = JSON.stringify(entries.slice(0, HISTORY_SHOWN));
    if (key === shownHistory) return;
    shownHistory = key;
    ctx.clear(historyBox);
    historyBox.append(historyList(ctx, s, entries));
  };

  const root = h("div", { className: "timer-page" },
    h("div", { className: "timer-top" }, dialCard, builder), presets, h("div", { className: "timer-bottom" }, preferences, history));

  const update = (session) => {
    const running = Boolean(session?.running);
    state.textContent = stateLine(s, session, running);
    const left = session ? remainingOf(session, now()) : timer.lastTimer().minutes * MINUTE;
    time.textContent = formatTime(left);
    const pct = session ? progressOf(session, now()) : 0;
    dial.style.setProperty("--timer-progress", `${pct * 3.6}deg`);
    dial.dataset.mode = session ? session.mode : "idle";
    bar.style.width = `${pct}%`;
    phase.textContent = session ? s("roundLine", { label: session.label, round: session.round, rounds: session.roundsTarget }) : s("pickPreset");
    percent.textContent = session ? s("percent", { n: pct }) : s("idle");
    toggle.textContent = !session ? s("start") : running ? s("pause") : s("continue");
    drawHistory();
  };
  update(timer.session);
  return { root, update };
}
