// The focus timer and ambient sounds in the real program: real clicks start a preset, the widget
// runs in the top bar, and the ambient module (embedded, loaded on demand) lights its button with
// a synthesised sound when the recording is not among the assets.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { App, waitUntil, recordProblems } from "./lib/app.mjs";

async function click(ws, selector) {
  const box = await waitUntil(() => ws.evaluate(`(() => {
    const el = document.querySelector(${JSON.stringify(selector)});
    if (!el || el.offsetParent === null) return null;
    const r = el.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  })()`), { what: selector });
  for (const type of ["mousePressed", "mouseReleased"]) {
    await ws.send("Input.dispatchMouseEvent", { type, x: box.x, y: box.y, button: "left", buttons: type === "mousePressed" ? 1 : 0, clickCount: 1 });
  }
}

describe("focus timer and ambient sounds in the desktop program", () => {
  let app;
  let ws;
  before(async () => {
    app = await App.startSettled();
    ws = await app.readyWorkspace();
  });
  after(async () => {
    ws?.close();
    await app?.stop();
    app?.cleanup();
  });

  test("a preset runs in the top-bar widget and a chosen sound lights the ambient button", async () => {
    const problems = recordProblems(ws);
    await click(ws, "#pomodoroBtn");
    await waitUntil(() => ws.evaluate(`location.pathname === "/timer" && !!document.querySelector(".timer-page")`), { what: "the timer page" });
    await click(ws, ".timer-preset[data-preset='sprint']");
    await waitUntil(() => ws.evaluate(`document.querySelector("#pom-widget .pom-line")?.textContent === "Focus - Sprint"`), { what: "the widget" });
    assert.equal(await ws.evaluate(`document.getElementById("pom-widget").parentElement.id`), "topbar");
    await waitUntil(() => ws.evaluate(`/^14:5\\d$/.test(document.querySelector("#pom-widget .pom-time").textContent)`), { what: "the countdown" });

    await click(ws, "#ambientBtn");
    await waitUntil(() => ws.evaluate(`document.querySelectorAll("#ambientPanel .ambient-chip").length === 8`), { what: "the quick panel" });
    assert.equal(await ws.evaluate(`window.CV_AMBIENT_MODULE === true && CV.overlayCount()`), 1);
    await click(ws, "#ambientPanel .ambient-chip[data-sound='rain']");
    await waitUntil(() => ws.evaluate(`document.getElementById("ambientBtn").getAttribute("aria-pressed") === "true"`), { what: "the lit button" });
    await click(ws, "#ambientStop");
    await waitUntil(() => ws.evaluate(`document.getElementById("ambientBtn").getAttribute("aria-pressed") === "false"`), { what: "the unlit button" });

    await click(ws, "#pomClose");
    await waitUntil(() => ws.evaluate(`document.getElementById("pom-widget").classList.contains("hidden")`), { what: "the widget to go" });
    const entry = await ws.evaluate(`JSON.parse(localStorage.getItem("cvTimerHistory"))[0]`);
    assert.deepEqual([entry.label, entry.completed, entry.rounds, entry.target], ["Sprint", false, 1, 4]);
    assert.deepEqual(problems, []);
  });
});
