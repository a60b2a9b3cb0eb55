// The features loaded after the first view, in Chromium: their members and shortcuts work from the
// moment the workspace is ready, their routes open as the start view, and a script that cannot be
// loaded leaves the workspace working and says so.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startWorkspace, withSnapshot } from "../support/browser.mjs";
import { SHELL_STRINGS } from "../../src/shell/shell-strings.js";
import { STRINGS as TIMER_STRINGS } from "../../src/features/timer/timer-strings.js";
import { STRINGS as PALETTE_STRINGS } from "../../src/features/palette/palette-strings.js";
import { SETTINGS_STRINGS } from "../../src/features/settings-strings.js";

const FEATURES_SCRIPT = "**/assets/vantrel-features-v1.js";
const toasts = (page) => page.evaluate(() => [...document.querySelectorAll(".toast")].map((t) => t.textContent));
const toolTitle = (page) => page.textContent("#toolView .tool-title");

describe("features loaded after the first view", () => {
  let ws;
  before(async () => {
    ws = await startWorkspace({ mode: "web" });
    // A member named in sessionStorage is called from the cv:ready event itself, on the next load only.
    await ws.context.addInitScript(() => {
      const member = sessionStorage.getItem("callAtReady");
      if (!member) return;
      sessionStorage.removeItem("callAtReady");
      document.addEventListener("cv:ready", () => {
        window.__stubAtReady = window.CV[member].isLazyStub === true;
        window.__opened = window.CV[member]();
      }, { once: true });
    });
    // Every case starts in English, at Home.
    await ws.open();
    await ws.page.evaluate(() => localStorage.clear());
  });
  after(() => ws?.close());

  /** Holds the features' script back until the returned release() is called. */
  async function holdScript(page) {
    let release;
    const gate = new Promise((resolve) => {
      release = resolve;
    });
    const held = [];
    let asked = 0;
    const handler = (route) => {
      asked += 1;
      held.push(gate.then(() => route.continue()));
    };
    await page.route(FEATURES_SCRIPT, handler);
    return {
      asked: () => asked,
      release: async () => {
        release();
        // Each held request goes on before the route is dropped.
        await Promise.all(held.splice(0));
        await page.unroute(FEATURES_SCRIPT, handler);
      },
    };
  }

  // What the user does right at cv:ready, before the features' script is there, and what opens.
  const AT_READY = [
    { what: "CV.openPomodoro()", run: "member", member: "openPomodoro", title: TIMER_STRINGS.en.title, selector: ".timer-page" },
    { what: "CV.openSettings()", run: "member", member: "openSettings", title: SETTINGS_STRINGS.en.title, selector: ".settings" },
    { what: "Ctrl+K", run: "key", key: "Control+K", title: PALETTE_STRINGS.en.title, selector: ".palette-page" },
    // The top bar's timer button opens the route "timer", which only the later script sets.
    { what: "the timer button", run: "click", button: "#pomodoroBtn", title: TIMER_STRINGS.en.title, selector: ".timer-page" },
  ];
  for (const c of AT_READY) {
    test(`${c.what} at cv:ready opens once the script arrives`, async () => {
      const { page } = ws;
      const held = await holdScript(page);
      try {
        await withSnapshot(page, async () => {
          // Called from the event itself: nothing of the later features can be there yet.
          if (c.run === "member") await page.evaluate((member) => sessionStorage.setItem("callAtReady", member), c.member);
          // The held script keeps the document's load event back: wait for the workspace alone.
          await page.goto(`${ws.server.origin}/app.html`, { waitUntil: "commit" });
          await page.waitForSelector("html.cv-ready");
          assert.equal(await page.evaluate(() => Boolean(window.CV_FEATURES_MODULE)), false, "the script is held back");
          if (c.run === "key") await page.keyboard.press(c.key);
          else if (c.run === "click") await page.click(c.button);
          else assert.equal(await page.evaluate(() => window.__stubAtReady), true);
          await held.release();
          await page.waitForSelector(c.selector);
          assert.equal(await toolTitle(page), c.title);
          assert.ok(held.asked() >= 1);
        });
      } finally {
        await held.release();
      }
      assert.deepEqual(ws.problems, []);
    });
  }

  // Start views that belong to later features: reloading their address opens them.
  const START_VIEWS = [
    { path: "/timer", selector: ".timer-page", title: TIMER_STRINGS.en.title },
    { path: "/settings", selector: ".settings", title: SETTINGS_STRINGS.en.title },
    { path: "/search", selector: ".palette-page", title: PALETTE_STRINGS.en.title },
    { path: "/app.html?view=info", selector: ".shortcut-list", title: "Info" },
  ];
  for (const c of START_VIEWS) {
    test(`${c.path} opens as the start view`, async () => {
      const { page } = ws;
      await withSnapshot(page, async () => {
        await ws.open(c.path);
        await page.waitForSelector(c.selector);
        assert.equal(await toolTitle(page), c.title);
        assert.equal(await page.evaluate(() => window.CV.state.view), "toolView");
      });
      assert.deepEqual(ws.problems, []);
    });
  }

  test("in French the timer page, its widget and the palette read French", async () => {
    const { page } = ws;
    await page.evaluate(() => localStorage.setItem("cvInterfaceLanguage", "fr"));
    try {
      await withSnapshot(page, async () => {
        await ws.open("/timer");
        await page.waitForSelector(".timer-page");
        assert.equal(await toolTitle(page), TIMER_STRINGS.fr.title);
        await page.click(".timer-preset[data-preset='pomodoro']");
        await page.waitForSelector("#pom-widget:not(.hidden)");
        assert.equal(await page.getAttribute("#pom-widget", "aria-label"), TIMER_STRINGS.fr.widgetLabel);
        assert.equal(await page.textContent("#pom-widget .pom-line"), `${TIMER_STRINGS.fr.Focus} - Pomodoro`);
        await page.click("#pomClose");
        await page.keyboard.press("Control+K");
        await page.waitForSelector(".palette-page");
        assert.equal(await toolTitle(page), PALETTE_STRINGS.fr.title);
      });
    } finally {
      await page.evaluate(() => localStorage.removeItem("cvInterfaceLanguage"));
    }
    assert.deepEqual(ws.problems, []);
  });

  test("without the script the workspace opens Home, its members say so, and a later try loads it", async () => {
    const { page } = ws;
    const notice = SHELL_STRINGS.en.featuresUnavailable;
    await page.route(FEATURES_SCRIPT, (route) => route.abort("failed"));
    const before = ws.problems.length;
    try {
      await withSnapshot(page, async () => {
        // A start view of a later feature falls back to Home, with the notice.
        await ws.open("/timer");
        await page.waitForFunction((text) => [...document.querySelectorAll(".toast")].some((t) => t.textContent === text), notice);
        assert.equal(await page.evaluate(() => window.CV.state.view), "home");
        await page.evaluate(() => document.querySelectorAll(".toast").forEach((t) => t.remove()));
        // Escape closes nothing and fetches nothing: no notice for it.
        await page.keyboard.press("Escape");
        assert.equal(await page.evaluate(() => window.CV.closePalette()), false);
        assert.deepEqual(await toasts(page), []);
        // A member answers with the notice instead of throwing; the workspace goes on.
        assert.equal(await page.evaluate(() => window.CV.openPomodoro().then((r) => r ?? "none")), "none");
        assert.deepEqual(await toasts(page), [notice]);
        assert.equal(await page.evaluate(() => window.CV.state.view), "home");
        await page.click("#newPage");
        await page.waitForFunction(() => window.CV.state.view === "page");
      });
    } finally {
      await page.unroute(FEATURES_SCRIPT);
    }
    // The failed loads are the only console complaints.
    const added = ws.problems.slice(before);
    assert.ok(added.every((p) => /Failed to load resource/.test(p)), added.join("\n"));
    ws.problems.splice(before);
    // The script is there again: the next call loads it and opens the timer.
    await withSnapshot(page, async () => {
      await page.evaluate(() => window.CV.openPomodoro());
      await page.waitForSelector(".timer-page");
      assert.equal(await page.evaluate(() => typeof window.CV_FEATURES_MODULE?.install), "function");
    });
    assert.deepEqual(ws.problems, []);
  });
});
