// The workspace in the real program: served from the embedded assets under the real
// content policy, talking to a stand-in vendor service, keeping its data across restarts.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startFakeVendor } from "../../web/test/support/fake-vendor.mjs";
import { useWorkspace, waitUntil, recordProblems } from "./lib/app.mjs";
import { startVendorFront, vendorEnv } from "./lib/vendor-front.mjs";

// Console errors, uncaught exceptions and policy reports of one page, from now on.
async function reloadAndWaitReady(ws) {
  await ws.send("Page.enable");
  await ws.send("Log.enable");
  await ws.send("Page.reload", { ignoreCache: true });
  await waitUntil(() => ws.evaluate(`document.documentElement.classList.contains("cv-ready")`), { what: "the workspace to be ready" });
}

describe("workspace in the desktop program", () => {
  let vendor;
  let front;
  before(async () => {
    vendor = await startFakeVendor({ allowOrigins: ["vantrel://app"] });
    front = await startVendorFront(vendor);
  });
  const running = useWorkspace(() => ({ extraEnv: vendorEnv(front), ready: false }));
  after(async () => {
    front?.close();
    await vendor?.close();
  });

  test("loads under the real policy with no console errors and finds the desktop bridge", async () => {
    const { ws } = running;
    const problems = recordProblems(ws, { log: true });
    await reloadAndWaitReady(ws);
    await new Promise((r) => setTimeout(r, 1000)); // late account and font requests
    assert.deepEqual(problems, []);
    const facts = await ws.evaluate(`(async () => ({
      isDesktop: window.CV_DESKTOP.isDesktop,
      version: await window.CV_DESKTOP.versionReady,
      invoked: await window.CV_DESKTOP.invoke("installed_app_version"),
      nativeClass: document.documentElement.classList.contains("desktop-native"),
      dataVersion: document.documentElement.getAttribute("data-app-version"),
      noncedScriptRan: !!window.CV_VERIFICATION_WIDGET,
    }))()`);
    assert.deepEqual(facts, { isDesktop: true, version: "0.1.75", invoked: "0.1.75", nativeClass: true, dataVersion: "0.1.75", noncedScriptRan: true });
  });

  test("account calls reach the vendor; private paths never leave the machine", async () => {
    const { ws } = running;
    const before = vendor.state.requests.length;
    const results = await ws.evaluate(`(async () => {
      const me = await fetch("/api/marketplace/me").then((r) => r.json());
      const priv = await fetch("/api/pages", { method: "POST", body: "{}" }).then((r) => r.status);
      return { me: me.role, priv };
    })()`);
    assert.deepEqual(results, { me: "membre", priv: 403 });
    const seen = vendor.state.requests.slice(before).map((r) => `${r.method} ${r.path} ${r.headers.origin}`);
    assert.deepEqual(seen.filter((s) => s.includes("/api/pages")), []);
    assert.ok(seen.includes("GET /api/marketplace/me vantrel://app"), JSON.stringify(seen));
  });

  test("embedded fonts and lazily loaded modules are served with their types", async () => {
    const { ws } = running;
    // Requests of the app's own files (the engine's fetch() refuses custom schemes before
    // Qt 6.6; style sheets, scripts and XMLHttpRequest reach them).
    const typeOf = (p) => ws.evaluate(`new Promise((resolve) => {
      const x = new XMLHttpRequest();
      x.open("GET", ${JSON.stringify(p)});
      x.onload = () => resolve(x.status + " " + x.getResponseHeader("content-type"));
      x.onerror = () => resolve("error");
      x.send();
    })`);
    const font = await ws.evaluate(`(() => {
      const css = [...document.styleSheets].flatMap((s) => { try { return [...s.cssRules]; } catch { return []; } })
        .map((r) => r.cssText).join(" ");
      const at = css.indexOf("/assets/fonts/");
      return at < 0 ? "no font face" : css.slice(at, css.indexOf(".woff2", at) + 6);
    })()`);
    assert.equal(await typeOf(font), "200 font/woff2");
    assert.equal(await typeOf("/corvella-tools.js"), "200 text/javascript; charset=utf-8");
    assert.equal(await ws.evaluate(`new Promise((resolve) => {
      const s = document.createElement("script");
      s.src = "/corvella-tools.js";
      s.onload = () => resolve("loaded");
      s.onerror = () => resolve("failed");
      document.head.appendChild(s);
    })`), "loaded");
  });

  test("a page written survives a restart of the program and its address reloads", async () => {
    let { ws } = running;
    const id = await ws.evaluate(`CV.api.create({ title: "Kept across restarts" }).then((p) => p.id)`);
    ws = await running.restart();
    const titles = await ws.evaluate(`CV.api.pages().then((ps) => ps.map((p) => p.title))`);
    assert.ok(titles.includes("Kept across restarts"), JSON.stringify(titles));

    // An in-app address is served the workspace document, so a reload there works.
    await ws.send("Page.enable");
    await ws.send("Page.navigate", { url: `vantrel://app/page/${encodeURIComponent(id)}` });
    await waitUntil(() => ws.evaluate(`document.documentElement.classList.contains("cv-ready") && location.pathname`), { what: "the page address" });
    await waitUntil(async () => (await ws.evaluate(`document.title`)).includes("Kept across restarts"), { what: "the page to open" });
  });

  test("text typed just before the window closes is there after a restart", async () => {
    let { ws } = running;
    const id = await ws.evaluate(`CV.api.create({ title: "Closed at once", content: "[]" })
      .then(async (p) => { await CV.loadTree(); await CV.openPage(p.id); document.querySelector("#blocks .block-text").focus(); return p.id; })`);
    await ws.send("Input.insertText", { text: "typed right before closing" });
    // Closed like its window (the terminate signal), well within the editor's save delay.
    ws = await running.restart();
    const content = await ws.evaluate(`CV.api.page(${JSON.stringify(id)}).then((p) => p.content)`);
    assert.match(content, /typed right before closing/);
  });
});
