// The timer in the loaded workspace: its route, the page's builder and the widget docked in the top bar.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { loadWorkspace, settle } from "../support/workspace.mjs";

let w;
before(async () => {
  w = await loadWorkspace({ storage: { cvLastTimer: "{not json" } });
});
after(() => w.close());

/** Opens the timer and starts the builder with an empty focus, an unreadable break and 500 rounds. */
async function startFromBuilder() {
  await w.CV.routes.open("timer");
  await settle();
  const $ = w.$;
  const prefilled = { title: $("#toolView .tool-title").textContent, time: $("#timerTime").textContent, state: $(".timer-state").textContent };
  $("#timerFocus").value = "";
  $("#timerBreak").value = "abc";
  $("#timerRounds").value = "500";
  $("#timerAlternate").checked = true;
  $("#timerStart").click();
  return prefilled;
}

test("the builder starts from an unreadable last timer as a Pomodoro, its unreadable fields clamped", async () => {
  const $ = w.$;
  const prefilled = await startFromBuilder();
  assert.deepEqual(prefilled, { title: "Timer", time: "25:00", state: "Ready" }, "an unreadable last timer prefills the Pomodoro");
  assert.equal($("#timerTime").textContent, "25:00");
  assert.equal($("#timerRounds").value, "99");
  assert.equal($(".timer-phase").textContent, "Pomodoro - round 1/99");
  assert.equal($(".timer-state").textContent, "Running - Focus");
  $("#pomClose").click();
});

test("a running session shows in the top bar's widget, pauses from it, and closing it records the session", async () => {
  const $ = w.$;
  await startFromBuilder();
  const widget = $("#pom-widget");
  assert.equal(widget.parentElement.id, "topbar");
  assert.equal(widget.classList.contains("hidden"), false);
  assert.equal($(".pom-line").textContent, "Focus - Pomodoro");
  $("#pomToggle").click();
  assert.equal($("#pomToggle").textContent, "Resume");
  assert.equal($(".timer-state").textContent, "Paused - Focus");
  $("#pomClose").click();
  assert.equal(widget.classList.contains("hidden"), true);
  assert.match($(".timer-history li").textContent, /^Pomodoro Stopped - 1\/99 rounds/);
  assert.deepEqual(JSON.parse(w.win.localStorage.getItem("cvLastTimer")).minutes, 25);
});

test("phase names, session names and the widget follow the interface language, also while a session runs", async () => {
  const $ = w.$;
  const cases = [
    { lang: "es", ready: "Listo", rest: "En curso - Descanso", nap: "Descanso - Siesta", pomodoro: "Concentración - Pomodoro", stop: "Detener", paused: "En pausa - Concentración", flow: "90 min / 15 min de pausa - 1 ronda", workout: "1 min / 1 min de pausa - 8 rondas" },
    { lang: "de", ready: "Bereit", rest: "Läuft - Ruhe", nap: "Ruhe - Powernap", pomodoro: "Fokus - Pomodoro", stop: "Beenden", paused: "Pausiert - Fokus", flow: "90 Min. / 15 Min. Pause - 1 Runde", workout: "1 Min. / 1 Min. Pause - 8 Runden" },
    { lang: "ja", ready: "準備完了", rest: "実行中 - 休息", nap: "休息 - 仮眠", pomodoro: "集中 - ポモドーロ", stop: "停止", paused: "一時停止中 - 集中", flow: "90 分 / 休憩 15 分 - 1 ラウンド", workout: "1 分 / 休憩 1 分 - 8 ラウンド" },
  ];
  try {
    for (const c of cases) {
      w.CV.applyLanguage(c.lang);
      await settle(10);
      await w.CV.routes.open("timer");
      await settle();
      assert.equal($(".timer-state").textContent, c.ready, c.lang);
      assert.equal($("#timerName").value, c.pomodoro.split(" - ")[1], `${c.lang}: the last preset's name`);
      const card = (id) => $(`.timer-preset[data-preset="${id}"] .timer-preset-time`).textContent;
      assert.deepEqual([card("flow"), card("workout")], [c.flow, c.workout], c.lang);
      $('.timer-preset[data-preset="nap"]').click();
      assert.equal($(".timer-state").textContent, c.rest, c.lang);
      assert.equal($(".pom-line").textContent, c.nap, c.lang);
      assert.equal($("#pomClose").title, c.stop, c.lang);
      $("#pomClose").click();
      // Without a session the play button starts a Pomodoro, named in the language in use.
      $("#timerToggle").click();
      assert.equal($(".pom-line").textContent, c.pomodoro, c.lang);
      $("#timerToggle").click();
      assert.equal($(".timer-state").textContent, c.paused, c.lang);
      $("#pomClose").click();
    }
    // A session started in one language: switching redraws the docked widget's words.
    $("#timerToggle").click();
    w.CV.applyLanguage("es");
    await settle(10);
    assert.equal($(".pom-line").textContent, "Concentración - ポモドーロ");
    assert.equal($("#pomClose").title, "Detener");
    assert.equal($("#pom-widget").getAttribute("aria-label"), "Temporizador");
    assert.equal(w.win.document.querySelectorAll(".pom-line").length, 1);
    $("#pomClose").click();
  } finally {
    w.CV.applyLanguage("en");
    await settle(10);
  }
});
