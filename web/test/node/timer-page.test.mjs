// The timer in the loaded workspace: its route, the page's builder and the widget docked in the top bar.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { loadWorkspace, settle } from "../support/workspace.mjs";

let w;
before(async () => {
  w = await loadWorkspace({ storage: { cvLastTimer: "{not json" } });
});
after(() => w.close());

test("the builder starts a clamped session from unreadable fields; the widget shows it in the top bar", async () => {
  await w.CV.routes.open("timer");
  await settle();
  const $ = w.$;
  assert.equal($("#toolView .tool-title").textContent, "Timer");
  assert.equal($("#timerTime").textContent, "25:00", "an unreadable last timer prefills the Pomodoro");
  assert.equal($(".timer-state").textContent, "Ready");
  $("#timerFocus").value = "";
  $("#timerBreak").value = "abc";
  $("#timerRounds").value = "500";
  $("#timerAlternate").checked = true;
  $("#timerStart").click();
  assert.equal($("#timerTime").textContent, "25:00");
  assert.equal($("#timerRounds").value, "99");
  assert.equal($(".timer-phase").textContent, "Pomodoro - round 1/99");
  assert.equal($(".timer-state").textContent, "Running - Focus");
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
