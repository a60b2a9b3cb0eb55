// Interface languages in a real browser, where the scripts carry English alone and every other
// language comes in its pack: the workspace and the browser panel read the chosen language from
// the first view, and a change in the settings redraws in the new words.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startWorkspace, withSnapshot } from "../support/browser.mjs";
import { CHROME_STRINGS } from "../../src/shell/chrome-strings.js";
import { SHELL_STRINGS } from "../../src/shell/shell-strings.js";
import { SETTINGS_STRINGS } from "../../src/features/settings-strings.js";
import { STRINGS as PANEL_STRINGS } from "../../src/browser/strings.js";

describe("interface languages in a real browser", () => {
  let ws;
  before(async () => {
    ws = await startWorkspace({ mode: "web" });
  });
  after(() => ws?.close());

  /** Opens the workspace with `lang` stored as the chosen language. */
  async function openIn(lang) {
    await ws.open();
    await ws.page.evaluate((code) => localStorage.setItem("cvInterfaceLanguage", code), lang);
    await ws.open();
  }

  for (const lang of ["fr", "ja"]) {
    test(`${lang}: the pack runs before the workspace, whose frame and browser panel read ${lang}`, async () => {
      await openIn(lang);
      const { page } = ws;
      const scripts = await page.evaluate(() => [...document.scripts].map((s) => new URL(s.src, location.href).pathname));
      const pack = scripts.indexOf(`/assets/vantrel-lang-${lang}-v1.js`);
      assert.ok(pack >= 0 && pack < scripts.indexOf("/assets/vantrel-workspace-v1.js"), scripts.join(" "));
      assert.equal(await page.textContent("#newPage [data-i18n='newPage']"), CHROME_STRINGS[lang].newPage);
      assert.equal(await page.getAttribute("html", "lang"), lang);
      await page.evaluate(() => window.CV.openBrowser());
      await page.waitForFunction((text) => document.getElementById("browserPanel")?.innerText.includes(text), PANEL_STRINGS[lang].newTab);
      assert.deepEqual(ws.problems, []);
    });
  }

  test("English needs no pack", async () => {
    await openIn("en");
    const scripts = await ws.page.evaluate(() => [...document.scripts].map((s) => s.src).filter((src) => src.includes("vantrel-lang-")));
    assert.deepEqual(scripts, []);
    assert.equal(await ws.page.textContent("#newPage [data-i18n='newPage']"), CHROME_STRINGS.en.newPage);
  });

  test("the settings switch to German in German words; a pack that fails keeps German and says so", async () => {
    await openIn("fr");
    const { page } = ws;
    await withSnapshot(page, async () => {
      await page.click("#openSettings");
      await page.waitForSelector(`#toolView .tool-title:text('${SETTINGS_STRINGS.fr.title}')`);
      await page.selectOption("select[data-setting='cvInterfaceLanguage']", "de");
      await page.waitForSelector(`#toolView .tool-title:text('${SETTINGS_STRINGS.de.title}')`);
      assert.equal(await page.textContent("#newPage [data-i18n='newPage']"), CHROME_STRINGS.de.newPage);
      assert.equal(await page.evaluate(() => localStorage.getItem("cvInterfaceLanguage")), "de");

      await page.route("**/assets/vantrel-lang-ja-v1.js", (route) => route.abort("failed"));
      try {
        await page.selectOption("select[data-setting='cvInterfaceLanguage']", "ja");
        await page.waitForFunction((text) => [...document.querySelectorAll(".toast")].some((t) => t.textContent.includes(text)), SHELL_STRINGS.de.languageUnavailable);
      } finally {
        await page.unroute("**/assets/vantrel-lang-ja-v1.js");
      }
      assert.equal(await page.evaluate(() => localStorage.getItem("cvInterfaceLanguage")), "de");
      assert.equal(await page.getAttribute("html", "lang"), "de");
      assert.equal(await page.inputValue("select[data-setting='cvInterfaceLanguage']"), "de");
      assert.equal(await page.textContent("#toolView .tool-title"), SETTINGS_STRINGS.de.title);
    });
    // The refused script is the only complaint.
    assert.deepEqual(ws.problems, ["error: Failed to load resource: net::ERR_FAILED"]);
    ws.problems.length = 0;
  });
});
