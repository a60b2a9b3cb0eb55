// The focus timer and ambient sounds in the real program: real clicks start a preset, the widget
// runs in the top bar, and the ambient module (embedded, loaded on demand) lights its button with
// a synthesised sound when the recording is not among the assets.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { useWorkspace, waitUntil, recordProblems, clickOn as click } from "./lib/app.mjs";

describe("focus timer and ambient sounds in the desktop program", () => {
  const running = useWorkspace();

  test("a preset runs in the top-bar widget; closing it records the session", async () => {
    const { ws } = running;
    const problems = recordProblems(ws);
    await click(ws, "#pomodoroBtn");
    await waitUntil(() => ws.evaluate(`location.pathname === "/timer" && !!document.querySelector(".timer-page")`), { what: "the timer page" });
    await click(ws, ".timer-preset[data-preset='sprint']");
    await waitUntil(() => ws.evaluate(`document.querySelector("#pom-widget .pom-line")?.textContent === "Focus - Sprint"`), { what: "the widget" });
    assert.equal(await ws.evaluate(`document.getElementById("pom-widget").parentElement.id`), "topbar");
    await waitUntil(() => ws.evaluate(`/^14:5\\d$/.test(document.querySelector("#pom-widget .pom-time").textContent)`), { what: "the countdown" });

    await click(ws, "#pomClose");
    await waitUntil(() => ws.evaluate(`document.getElementById("pom-widget").classList.contains("hidden")`), { what: "the widget to go" });
    const entry = await ws.evaluate(`JSON.parse(localStorage.getItem("cvTimerHistory"))[0]`);
    assert.deepEqual([entry.label, entry.completed, entry.rounds, entry.target], ["Sprint", false, 1, 4]);
    assert.deepEqual(problems, []);
  });

  test("a chosen sound lights the ambient button and Stop puts it out", async () => {
    const { ws } = running;
    const problems = recordProblems(ws);
    await click(ws, "#ambientBtn");
    await waitUntil(() => ws.evaluate(`document.querySelectorAll("#ambientPanel .ambient-chip").length === 8`), { what: "the quick panel" });
    assert.equal(await ws.evaluate(`window.CV_AMBIENT_MODULE === true && CV.overlayCount()`), 1);
    await click(ws, "#ambientPanel .ambient-chip[data-sound='rain']");
    await waitUntil(() => ws.evaluate(`document.getElementById("ambientBtn").getAttribute("aria-pressed") === "true"`), { what: "the lit button" });
    await click(ws, "#ambientStop");
    await waitUntil(() => ws.evaluate(`document.getElementById("ambientBtn").getAttribute("aria-pressed") === "false"`), { what: "the unlit button" });
    assert.deepEqual(problems, []);
  });
});
