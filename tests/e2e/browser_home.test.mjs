// The browser's start page in the real program: the star files an open page in its category
// group, which a new tab's start page then shows as a tile; the greeting switched on in the
// settings page shows on the next new tab. The page comes from a local server on 127.0.0.1.
// Set VANTREL_E2E_SHOTS to a folder to keep pictures of the workspace in each state.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { useWorkspace, clickOn, waitUntil } from "./lib/app.mjs";

describe("browser start page", () => {
  let server, base;
  const shots = process.env.VANTREL_E2E_SHOTS;
  const running = useWorkspace();

  before(async () => {
    server = http.createServer((req, res) => {
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      res.end(`<!doctype html><meta charset="utf-8"><title>Clip video du soir</title><body style="background:#9ad;font:24px sans-serif"><h1>Clip</h1></body>`);
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    base = `http://127.0.0.1:${server.address().port}`;
    const { ws } = running;
    await ws.send("Page.enable");
    await ws.evaluate("window.CV.openBrowser(); true");
    await waitUntil(() => ws.evaluate("Boolean(document.getElementById('browserHome'))"), { what: "the start page" });
  });

  after(() => server?.close());

  const js = (expression) => running.ws.evaluate(expression);
  const text = (selector) => js(`document.querySelector(${JSON.stringify(selector)})?.textContent ?? null`);
  const shoot = async (name) => {
    if (!shots) return;
    fs.mkdirSync(shots, { recursive: true });
    const { data } = await running.ws.send("Page.captureScreenshot", { format: "png" });
    fs.writeFileSync(path.join(shots, `${name}.png`), Buffer.from(data, "base64"));
  };
  const key = async (k, code, vk, extra = {}) => {
    const { ws } = running;
    await ws.send("Input.dispatchKeyEvent", { type: "keyDown", key: k, code, windowsVirtualKeyCode: vk, ...extra });
    await ws.send("Input.dispatchKeyEvent", { type: "keyUp", key: k, code, windowsVirtualKeyCode: vk });
  };

  test("a starred page lands in its category group, shown on the next new tab's start page", async () => {
    const { ws } = running;
    // The first tab's start page shows the default groups.
    assert.deepEqual(await js(`[...document.querySelectorAll(".browser-home-label")].map((e) => e.textContent)`), ["Social networks", "My websites", "AI"]);
    await js(`(() => { const a = document.getElementById("browserAddress"); a.focus(); a.select(); return true; })()`);
    await ws.send("Input.insertText", { text: `${base}/clip` });
    await key("Enter", "Enter", 13, { text: "\r" });
    // Plain HTTP asks first.
    await clickOn(ws, "#modal .btn.primary");
    await waitUntil(() => js(`document.querySelector(".browser-tab.active .browser-tab-title")?.textContent === "Clip video du soir"`), { what: "the page's title" });
    // The load's own notice comes first; the star's notice follows it.
    await waitUntil(async () => /^127\.0\.0\.1\s/.test((await text("#browserStatus")) ?? ""), { what: "the loaded page" });
    await clickOn(ws, "#browserBookmarkPage");
    await waitUntil(async () => (await text("#browserBookmarkPage")) === "★", { what: "the lit star" });
    assert.equal(await text("#browserStatus"), "Favourite added to “Streaming”.");
    const stored = await js(`JSON.parse(localStorage.getItem("cvBrowserHomepageStateV1")).profiles[0].items.map((i) => i.type + ":" + (i.name || i.url)).join(",")`);
    assert.equal(stored, `group:Streaming,site:Clip video du soir`);

    await clickOn(ws, ".browser-new-tab");
    await waitUntil(() => js(`[...document.querySelectorAll(".browser-home-label")].some((e) => e.textContent === "Streaming")`), { what: "the Streaming tile" });
    await shoot("home-1-start-page");
    // The tile opens its group from the keyboard.
    await js(`[...document.querySelectorAll(".browser-home-tile")].find((t) => t.textContent.includes("Streaming")).focus(); true`);
    await key("Enter", "Enter", 13, { text: "\r" });
    await waitUntil(async () => (await text("#browserGroupTitle")) === "Streaming", { what: "the group overlay" });
    assert.equal(await text(".browser-home-site-title"), "Clip video du soir");
    assert.equal(await text("#browserGroupOverlay p"), "1 site - drag to organise");
    await shoot("home-2-group-overlay");
    await key("Escape", "Escape", 27);
    await waitUntil(async () => !(await js(`Boolean(document.getElementById("browserGroupOverlay"))`)), { what: "the overlay to close" });
  });

  test("the greeting and the clock switched on in the settings show on a new tab", async () => {
    const { ws } = running;
    await clickOn(ws, '.browser-action[data-action="settings"]');
    await waitUntil(() => js(`Boolean(document.querySelector("input[data-setting='greeting']"))`), { what: "the settings page" });
    assert.equal(await js(`document.getElementById("browserAddress").value`), "vantrel://settings");
    await clickOn(ws, "input[data-setting='greeting']");
    await clickOn(ws, "input[data-setting='clock']");
    await waitUntil(() => js(`(() => { const s = JSON.parse(localStorage.getItem("cvBrowserHomepageSettingsV1")); return s.greeting === true && s.clock === true; })()`), { what: "the settings written at once" });
    await shoot("home-3-settings");
    await clickOn(ws, ".browser-new-tab");
    await waitUntil(async () => /^(Hello|Good evening)$/.test((await text(".browser-home-greeting")) ?? ""), { what: "the greeting" });
    assert.match(await text(".browser-home-clock"), /^\d\d:\d\d$/);
    assert.ok(await js(`[...document.querySelectorAll(".browser-home-label")].some((e) => e.textContent === "Streaming")`), "the favourite tiles");
    await shoot("home-4-greeting");
  });

  test("trying an official extension runs it on the last web tab and shows that tab", async () => {
    const { ws } = running;
    await clickOn(ws, '.browser-action[data-action="extensions"]');
    await waitUntil(() => js(`Boolean(document.querySelector('[data-extension="official-reader"]'))`), { what: "the store" });
    await clickOn(ws, '[data-extension="official-reader"] .ext-actions button:nth-child(3)');
    await waitUntil(async () => (await text("#browserStatus")) === "“Vantrel Reader” applied to 127.0.0.1.", { what: "the extension's notice" });
    assert.equal(await text(".browser-tab.active .browser-tab-title"), "Clip video du soir");
  });
});
