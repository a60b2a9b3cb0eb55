// The workspace's browser panel in the real program, headless:
//  - from pressing Enter in the address field to the tab's first "finished" load of a local
//    page, against the bare command (browser_create_tab to "finished") in the same run;
//  - the cost of a layout pass of the panel (host measured, the active view re-placed, the
//    other views checked) with 12 tabs open, and re-placing all 12 views with awaited
//    browser_set_tab_bounds calls, against 12 plain command round trips.
//   VANTREL_BINARY=<program> node bench/browser-panel.mjs [runs]
import http from "node:http";
import { App, waitUntil } from "../tests/e2e/lib/app.mjs";

const runs = Number(process.argv[2] || 12);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(2)} ms`;

const server = http.createServer((req, res) => {
  res.writeHead(200, { "content-type": "text/html" });
  res.end(`<!doctype html><title>Bench ${req.url}</title><main>${"<p>Some text of a local page.</p>".repeat(50)}</main>`);
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
// A plain-HTTP host: the panel asks about it once, during the warm-up.
const base = `http://127.0.0.1:${server.address().port}`;

const app = await new App().start();
await app.exited; // a new profile restarts once
const ws = await app.workspace(60000);
try {
  await waitUntil(() => ws.evaluate("document.documentElement.classList.contains('cv-ready')"), { what: "the workspace" });
  await ws.evaluate(`(async () => {
    window.CV.openBrowser();
    window.__finished = new Map();
    await window.__vantrelShell.listen("browser-tab-load", ({ payload }) => {
      if (payload.phase !== "finished") return;
      const waiter = window.__finished.get(payload.url);
      if (waiter) { window.__finished.delete(payload.url); waiter(performance.now()); }
    });
    window.__untilFinished = (url) => new Promise((resolve) => window.__finished.set(url, resolve));
    // Enter in the address field, as the keyboard sends it.
    window.__enter = async (url) => {
      const field = document.getElementById("browserAddress");
      field.value = url;
      const done = window.__untilFinished(url);
      const t0 = performance.now();
      field.form.requestSubmit();
      // The first plain-HTTP address of a host asks once; answer it.
      const ok = [...document.querySelectorAll("#modal button")].find((b) => b.textContent === "Continuer");
      if (ok) ok.click();
      return (await done) - t0;
    };
    window.__bare = async (tabId, url) => {
      const done = window.__untilFinished(url);
      const t0 = performance.now();
      await window.__vantrelShell.invoke("browser_create_tab", { tabId, input: url, bounds: { x: 0, y: 100, width: 800, height: 500 }, visible: true });
      return (await done) - t0;
    };
    return true;
  })()`);
  await waitUntil(() => ws.evaluate("Boolean(document.getElementById('browserAddress'))"), { what: "the panel" });
  // Warm-up, and the one HTTP question for this host.
  await ws.evaluate(`(async () => {
    const field = document.getElementById("browserAddress");
    field.value = ${JSON.stringify(`${base}/warm`)};
    field.form.requestSubmit();
    await new Promise((r) => setTimeout(r, 200));
    [...document.querySelectorAll("#modal button")].find((b) => b.textContent === "Continuer")?.click();
    return true;
  })()`);
  await waitUntil(() => ws.evaluate(`document.getElementById("browserStatus").textContent.endsWith("chargé.")`), { what: "the warm-up page" });

  const panel = [];
  const bare = [];
  for (let i = 0; i < runs; i++) {
    panel.push(await ws.evaluate(`window.__enter(${JSON.stringify(`${base}/panel/${i}`)})`));
    bare.push(await ws.evaluate(`window.__bare("bare", ${JSON.stringify(`${base}/bare/${i}`)})`));
  }
  await ws.evaluate(`window.__vantrelShell.invoke("browser_close_tab", { tabId: "bare" })`);
  console.log(`Enter → first "finished" load (median of ${runs}): panel ${ms(median(panel))}, bare browser_create_tab ${ms(median(bare))}, ratio ${(median(panel) / median(bare)).toFixed(2)}`);

  // Twelve tabs, each with its view.
  await ws.evaluate(`(async () => {
    const panel = window.CV.browserPanel();
    for (let i = panel.state.list.tabs.length; i < 12; i++) {
      const url = ${JSON.stringify(`${base}/tab/`)} + i;
      const done = window.__untilFinished(url);
      panel.createTab(url, "url");
      await done;
    }
    return panel.state.list.tabs.length;
  })()`);
  const figures = await ws.evaluate(`(async () => {
    const panel = window.CV.browserPanel();
    const host = document.getElementById("browserNativeHost");
    const ids = panel.state.list.tabs.map((t) => t.id);
    const passes = [], replace = [], trips = [];
    for (let i = 0; i < ${runs}; i++) {
      // A layout change: the host shrinks by one pixel and grows back on the next pass.
      host.style.right = (i % 2) + "px";
      const t0 = performance.now();
      panel.sync();
      passes.push(performance.now() - t0);
      const r = host.getBoundingClientRect();
      const bounds = { x: Math.round(r.left), y: Math.round(r.top), width: Math.round(r.width) - (i % 2), height: Math.round(r.height) };
      const t1 = performance.now();
      await Promise.all(ids.map((tabId) => window.__vantrelShell.invoke("browser_set_tab_bounds", { tabId, bounds, visible: tabId === panel.state.list.activeId })));
      replace.push(performance.now() - t1);
      const t2 = performance.now();
      await Promise.all(ids.map(() => window.__vantrelShell.invoke("installed_app_version", {})));
      trips.push(performance.now() - t2);
    }
    host.style.right = "";
    panel.sync();
    const med = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    return { tabs: ids.length, pass: med(passes), replace: med(replace), trips: med(trips) };
  })()`);
  console.log(`layout pass with ${figures.tabs} tabs (median of ${runs}): ${ms(figures.pass)}`);
  console.log(`re-placing ${figures.tabs} views: ${ms(figures.replace)}, ${figures.tabs} plain round trips ${ms(figures.trips)}, ratio ${(figures.replace / figures.trips).toFixed(2)}`);
} finally {
  ws.close();
  await app.stop();
  app.cleanup();
  server.close();
}
