// The browser panel in Chromium with a fake desktop shell: the bounds sent for the native view
// are the host element's real rectangle, follow the window, stop while an overlay is open, and
// toolbar buttons can be dragged along the bar.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startWorkspace } from "../support/browser.mjs";

describe("browser panel in a real browser (desktop shell present)", () => {
  let ws;
  before(async () => {
    ws = await startWorkspace({ mode: "desktop" });
    // A shell that answers the tab commands, added after the default fake one.
    await ws.context.addInitScript(() => {
      const invokes = [];
      window.__shellInvokes = invokes;
      const answers = {
        installed_app_version: "0.1.75",
        browser_create_tab: (a) => ({ tab_id: a.tabId, label: `browser_${a.tabId}`, url: a.input }),
        browser_set_shield_mode: (a) => ({ mode: a.mode, blocked: 0, recent: [] }),
      };
      window.__vantrelShell = {
        invoke(command, args) {
          invokes.push({ command, args });
          const answer = answers[command];
          if (command.startsWith("browser_") && answer === undefined) return Promise.resolve(null);
          return answer === undefined ? Promise.reject(`Unknown command ${command}.`) : Promise.resolve(typeof answer === "function" ? answer(args) : answer);
        },
        listen: () => Promise.resolve(() => {}),
      };
    });
  });
  after(() => ws?.close());

  const sent = (command) => ws.page.evaluate((c) => window.__shellInvokes.filter((i) => i.command === c).map((i) => i.args), command);
  const host = () => ws.page.evaluate(() => {
    const r = document.getElementById("browserNativeHost").getBoundingClientRect();
    return { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width), height: Math.round(r.height) };
  });
  const clearSent = () => ws.page.evaluate(() => (window.__shellInvokes.length = 0));

  /** The panel at 1200×760 with a web tab typed into its address field; answers the create call. */
  async function typedTab() {
    await ws.open("/app.html");
    const { page } = ws;
    await page.setViewportSize({ width: 1200, height: 760 });
    await page.evaluate(() => window.CV.openBrowser());
    await page.fill("#browserAddress", "example.test/path");
    await page.press("#browserAddress", "Enter");
    await page.waitForFunction(() => window.__shellInvokes.some((i) => i.command === "browser_create_tab"));
    const [create] = await sent("browser_create_tab");
    return { page, create };
  }

  test("the view is created over the host's rectangle", async () => {
    const { create } = await typedTab();
    assert.deepEqual(create.bounds, await host());
    assert.equal(create.input, "https://example.test/path");
    assert.equal(create.visible, true);
    assert.deepEqual(ws.problems, []);
  });

  test("the view follows the host when the window is resized", async () => {
    const { page } = await typedTab();
    await clearSent();
    await page.setViewportSize({ width: 1000, height: 700 });
    await page.waitForFunction(() => window.__shellInvokes.some((i) => i.command === "browser_set_tab_bounds"));
    assert.deepEqual((await sent("browser_set_tab_bounds")).at(-1).bounds, await host());
    assert.equal((await host()).width, 1000);
    assert.deepEqual(ws.problems, []);
  });

  test("while a modal is open the view is hidden and not placed; closing it places and shows the view again", async () => {
    const { page } = await typedTab();
    await clearSent();
    await page.evaluate(() => window.CV.showModal("A workspace dialog"));
    await page.waitForFunction(() => window.__shellInvokes.some((i) => i.command === "browser_set_tab_visible"));
    await page.setViewportSize({ width: 980, height: 700 });
    await page.waitForTimeout(200);
    assert.deepEqual(await sent("browser_set_tab_bounds"), [], "nothing is placed under the modal");
    assert.equal(await page.evaluate(() => document.getElementById("browserPanel").classList.contains("native-overlay-open")), true);
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => window.__shellInvokes.some((i) => i.command === "browser_set_tab_bounds"));
    const back = (await sent("browser_set_tab_bounds")).at(-1);
    assert.deepEqual(back.bounds, await host());
    assert.equal(back.visible, true);
    assert.deepEqual(ws.problems, []);
  });

  test("leaving the panel for another view hides the view", async () => {
    const { page } = await typedTab();
    await clearSent();
    await page.click("#openSettings").catch(() => page.evaluate(() => window.CV.openSettings()));
    await page.waitForFunction(() => window.__shellInvokes.some((i) => i.command === "browser_set_tab_visible" && i.args.visible === false));
    assert.deepEqual(ws.problems, []);
  });

  test("a toolbar button dragged along the bar keeps its new place and its click is not run", async () => {
    await ws.open("/app.html");
    const { page } = ws;
    // The panel's script is fetched when the engine is idle after the first view: it may still be
    // on its way, so the panel is waited for before its toolbar is read.
    await page.evaluate(async () => {
      localStorage.removeItem("cvBrowserToolbarOrderV1");
      await window.CV.openBrowser();
    });
    const order = () => page.evaluate(() => [...document.querySelectorAll(".browser-action")].map((b) => b.dataset.action));
    const before = await order();
    const settings = await page.locator('[data-action="settings"]').boundingBox();
    const first = await page.locator(".browser-action").first().boundingBox();
    const tabs = await page.evaluate(() => window.CV.browserPanel().state.list.tabs.length);
    await page.mouse.move(settings.x + settings.width / 2, settings.y + settings.height / 2);
    await page.mouse.down();
    await page.mouse.move(settings.x - 20, settings.y + 5, { steps: 4 });
    await page.mouse.move(first.x + 2, first.y + 5, { steps: 8 });
    await page.mouse.up();
    const after = await order();
    assert.equal(after[0], "settings");
    assert.deepEqual([...after].sort(), [...before].sort());
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("cvBrowserToolbarOrderV1"))), after);
    assert.equal(await page.evaluate(() => window.CV.browserPanel().state.list.tabs.length), tabs, "the drag did not open the settings tab");
    await page.click('[data-action="settings"]');
    assert.equal(await page.evaluate(() => window.CV.browserPanel().state.list.tabs.length), tabs + 1, "a plain click still works");
    assert.deepEqual(ws.problems, []);
  });
});
