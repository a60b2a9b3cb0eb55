// Focus timer and ambient sounds in Chromium: the widget follows a running preset, added time
// reaches the dial, the top-bar button lights while a sound plays, and the synthesised rain is sound.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { build } from "esbuild";
import { fileURLToPath } from "node:url";
import { startWorkspace, withSnapshot } from "../support/browser.mjs";

const src = (path) => fileURLToPath(new URL(`../../src/${path}`, import.meta.url));
const seconds = (text) => text.split(":").map(Number).reduce((a, n) => a * 60 + n, 0);
// Recordings are not shipped: their failed loads are expected; anything else is a fault.
const realProblems = (problems) => problems.filter((p) => !/Failed to load resource.*404/.test(p));

describe("focus timer and ambient sounds in a real browser", () => {
  let ws;
  before(async () => {
    ws = await startWorkspace({ mode: "web" });
  });
  after(() => ws?.close());

  /** Opens the timer page and starts the Pomodoro preset; answers once the widget counts down. */
  async function runningPomodoro() {
    await ws.open("/timer");
    const { page } = ws;
    await page.waitForSelector(".timer-page");
    assert.equal(await page.isVisible("#pom-widget"), false);
    await page.click(".timer-preset[data-preset='pomodoro']");
    await page.waitForSelector("#pom-widget:not(.hidden)");
    await page.waitForFunction(() => document.querySelector("#pom-widget .pom-time").textContent !== "25:00");
    return page;
  }

  test("a preset runs in the top-bar widget, which stays while other views open", async () => {
    const page = await runningPomodoro();
    await withSnapshot(page, async () => {
      assert.equal(await page.textContent("#pom-widget .pom-line"), "Focus - Pomodoro");
      assert.equal(await page.evaluate(() => document.getElementById("pom-widget").parentElement.id), "topbar");
      await page.click("#topOpenHome");
      assert.equal(await page.isVisible("#pom-widget"), true);
      await page.click("#pomClose");
    });
    assert.deepEqual(realProblems(ws.problems), []);
  });

  test("added time reaches the dial", async () => {
    const page = await runningPomodoro();
    await withSnapshot(page, async () => {
      const before = seconds(await page.textContent("#timerTime"));
      assert.ok(before <= 25 * 60 && before > 24 * 60, String(before));
      await page.click("text=Add 5 min");
      const after = seconds(await page.textContent("#timerTime"));
      assert.ok(after >= before + 299 && after <= 30 * 60, `${before} → ${after}`);
      await page.click("#pomClose");
    });
    assert.deepEqual(realProblems(ws.problems), []);
  });

  test("the widget pauses the session, and closing it records the session unfinished", async () => {
    const page = await runningPomodoro();
    await withSnapshot(page, async () => {
      await page.click("#pomToggle");
      assert.equal(await page.textContent(".timer-state"), "Paused - Focus");
      assert.equal(await page.textContent("#pomToggle"), "Resume");
      await page.click("#pomClose");
      assert.equal(await page.isVisible("#pom-widget"), false);
      const history = await page.evaluate(() => JSON.parse(localStorage.getItem("cvTimerHistory")));
      assert.deepEqual([history[0].label, history[0].completed, history[0].rounds, history[0].target], ["Pomodoro", false, 1, 4]);
    });
    assert.deepEqual(realProblems(ws.problems), []);
  });

  test("choosing a sound lights the button and Stop puts it out; a press outside closes the panel and gives the views back", async () => {
    await ws.open("/");
    const { page } = ws;
    await withSnapshot(page, async () => {
      assert.equal(await page.getAttribute("#ambientBtn", "aria-pressed"), "false");
      await page.click("#ambientBtn");
      await page.waitForSelector("#ambientPanel .ambient-chip[data-sound='rain']");
      assert.equal(await page.locator("#ambientPanel .ambient-chip").count(), 8);
      assert.equal(await page.evaluate(() => window.CV.overlayCount()), 1, "the panel holds native views hidden");
      await page.click("#ambientPanel .ambient-chip[data-sound='rain']");
      await page.waitForSelector("#ambientBtn[aria-pressed='true'].is-lit");
      assert.equal(await page.getAttribute("#ambientPanel .ambient-chip[data-sound='rain']", "aria-pressed"), "true");
      assert.equal(await page.evaluate(() => localStorage.getItem("ambient")), "rain");
      await page.click("#ambientStop");
      await page.waitForSelector("#ambientBtn[aria-pressed='false']:not(.is-lit)");
      assert.equal(await page.evaluate(() => localStorage.getItem("ambient")), null);
      await page.mouse.click(5, 600);
      await page.waitForSelector("#ambientPanel", { state: "detached" });
      assert.equal(await page.evaluate(() => window.CV.overlayCount()), 0);
    });
    assert.deepEqual(realProblems(ws.problems), []);
  });

  test("the chips drawn as the panel opens stay while the imported clips are read, so an early press counts", async () => {
    await ws.open("/");
    const { page } = ws;
    await page.click("#ambientBtn");
    await page.waitForSelector("#ambientPanel .ambient-chip");
    await page.keyboard.press("Escape");
    await page.waitForSelector("#ambientPanel", { state: "detached" });
    const kept = await page.evaluate(async () => {
      document.getElementById("ambientBtn").click();
      const chip = document.querySelector("#ambientPanel .ambient-chip[data-sound='rain']");
      await new Promise((resolve) => setTimeout(resolve, 300));
      return chip !== null && chip.isConnected;
    });
    assert.equal(kept, true);
    await page.keyboard.press("Escape");
    await page.waitForSelector("#ambientPanel", { state: "detached" });
  });

  test("a sound that cannot play says so and leaves the button out; the toggle still plays and stops", async () => {
    await ws.open("/");
    const { page } = ws;
    await withSnapshot(page, async () => {
      await page.evaluate(() => window.CV.setAmbient("seagulls"));
      await page.waitForSelector(".toast:text('Unable to play this sound.')");
      assert.equal(await page.getAttribute("#ambientBtn", "aria-pressed"), "false");
      assert.equal(await page.evaluate(() => localStorage.getItem("ambient")), null);
      await page.evaluate(() => window.CV.toggleAmbient());
      await page.waitForSelector("#ambientBtn[aria-pressed='true']");
      await page.evaluate(() => window.CV.toggleAmbient());
      await page.waitForSelector("#ambientBtn[aria-pressed='false']");
    });
    assert.deepEqual(realProblems(ws.problems), []);
  });

  test("the timer starts its ambient sound with a session, on the timer's page, and stops it with the session", async () => {
    await ws.open("/");
    const { page } = ws;
    await withSnapshot(page, async () => {
      await page.evaluate(() => localStorage.setItem("cvTimerSettings", JSON.stringify({ autoAmbient: true, autoStopAmbient: true, ambient: "ocean" })));
      await page.click("#pomodoroBtn");
      await page.click(".timer-preset[data-preset='tea']");
      await page.waitForSelector("#ambientBtn[aria-pressed='true']");
      assert.equal(await page.evaluate(() => localStorage.getItem("ambient")), "ocean");
      assert.equal(await page.textContent("#toolView .tool-title"), "Timer", "starting the sound leaves the timer on its page");
      await page.click("#pomClose");
      await page.waitForSelector("#ambientBtn[aria-pressed='false']");
    });
    assert.deepEqual(realProblems(ws.problems), []);
  });

  test("three seconds of synthesised rain rendered offline are not silence", async () => {
    await ws.open("/");
    const bundle = await build({
      stdin: { contents: `export { startSynth } from ${JSON.stringify(src("features/ambient/synth.js"))}; export { RECIPES } from ${JSON.stringify(src("features/ambient/catalogue.js"))};`, resolveDir: src(".") },
      bundle: true, write: false, format: "iife", globalName: "AmbientSynth",
    });
    await ws.page.evaluate(bundle.outputFiles[0].text);
    const { rms, peak, quietHalfSeconds } = await ws.page.evaluate(async () => {
      const rate = 44100;
      const offline = new OfflineAudioContext(1, rate * 3, rate);
      window.AmbientSynth.startSynth(offline, window.AmbientSynth.RECIPES.rain, 0.55, window);
      const data = (await offline.startRendering()).getChannelData(0);
      let sum = 0;
      let max = 0;
      let quiet = 0;
      for (let i = 0; i < data.length; i += 1) {
        sum += data[i] * data[i];
        max = Math.max(max, Math.abs(data[i]));
      }
      for (let at = 0; at < data.length; at += rate / 2) {
        let part = 0;
        for (let i = at; i < at + rate / 2; i += 1) part += data[i] * data[i];
        if (Math.sqrt(part / (rate / 2)) < 1e-4) quiet += 1;
      }
      return { rms: Math.sqrt(sum / data.length), peak: max, quietHalfSeconds: quiet };
    });
    assert.ok(rms > 1e-3, `rms ${rms}`);
    assert.ok(peak < 1, `peak ${peak}: no clipping`);
    assert.equal(quietHalfSeconds, 0, "sound all through the three seconds");
  });
});
