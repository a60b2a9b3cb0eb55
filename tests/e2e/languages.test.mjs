// Interface languages in the real program: on a French system the workspace reads French from its
// first view, with the French words served by the app itself ahead of the workspace's script; a
// change of language loads the new words before the redraw, the browser panel's included.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { useWorkspace, waitUntil, recordProblems } from "./lib/app.mjs";
import { CHROME_STRINGS } from "../../web/src/shell/chrome-strings.js";
import { STRINGS as PANEL_STRINGS } from "../../web/src/browser/strings.js";

describe("interface languages in the desktop program", () => {
  const running = useWorkspace({ extraEnv: { LANG: "fr_FR.UTF-8", LANGUAGE: "fr", LC_ALL: "fr_FR.UTF-8" } });

  test("a French system gets French from the first view; German comes in, browser panel included", async () => {
    const { ws } = running;
    const problems = recordProblems(ws);
    assert.equal(await ws.evaluate(`document.documentElement.lang`), "fr");
    const scripts = await ws.evaluate(`[...document.scripts].map((s) => new URL(s.src).pathname)`);
    const pack = scripts.indexOf("/assets/vantrel-lang-fr-v1.js");
    assert.ok(pack >= 0 && pack < scripts.indexOf("/assets/vantrel-workspace-v1.js"), scripts.join(" "));
    assert.equal(await ws.evaluate(`document.querySelector("#newPage [data-i18n='newPage']").textContent`), CHROME_STRINGS.fr.newPage);

    assert.equal(await ws.evaluate(`window.CV.switchLanguage("de")`), "de");
    assert.equal(await ws.evaluate(`document.querySelector("#newPage [data-i18n='newPage']").textContent`), CHROME_STRINGS.de.newPage);
    await ws.evaluate(`window.CV.openBrowser()`);
    await waitUntil(() => ws.evaluate(`document.getElementById("browserPanel")?.innerText.includes(${JSON.stringify(PANEL_STRINGS.de.newTab)})`), { what: "the panel in German" });
    assert.deepEqual(problems, []);
  });
});
