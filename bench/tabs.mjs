// Browser tabs in the real program, headless: time from browser_create_tab to the tab's
// first "finished" load of a local page, and the memory each extra tab adds, as PSS summed
// over the program and its engine processes (summed RSS would count shared pages per process).
// Baselines from the same run: a command round trip, navigating an existing tab to a
// fresh page (the load without the view's creation), and the idle program's memory.
//   node bench/tabs.mjs [runs]
import http from "node:http";
import { App, processesOf, sleep } from "../tests/e2e/lib/app.mjs";
import { proportionalMemory } from "./lib/memory.mjs";

const runs = Number(process.argv[2] || 15);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const mib = (b) => (b / 1048576).toFixed(1);

const server = http.createServer((req, res) => {
  res.writeHead(200, { "content-type": "text/html" });
  res.end(`<!doctype html><title>Bench ${req.url}</title><main>${"<p>Some text of a local page.</p>".repeat(50)}</main>`);
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const base = `http://127.0.0.1:${server.address().port}`;

const app = await new App().start();
await app.exited;  // a new profile restarts once
const ws = await app.workspace(60000);
// In-page timing: the clock starts with the command and stops at the matching event.
await ws.evaluate(`(async () => {
  window.__finished = new Map();
  await window.__vantrelShell.listen("browser-tab-load", ({ payload }) => {
    if (payload.phase !== "finished") return;
    const waiter = window.__finished.get(payload.tab_id + " " + payload.url);
    if (waiter) waiter(performance.now());
  });
  window.__timeLoad = (command, args) => new Promise((resolve, reject) => {
    const t0 = performance.now();
    window.__finished.set(args.tabId + " " + args.input, (t1) => resolve(t1 - t0));
    window.__vantrelShell.invoke(command, args).catch(reject);
  });
  window.__roundTrip = async () => {
    const t0 = performance.now();
    await window.__vantrelShell.invoke("installed_app_version", {});
    return performance.now() - t0;
  };
  return true;
})()`);
const bounds = { x: 0, y: 0, width: 800, height: 600 };
const timeLoad = (command, args) => ws.evaluate(`window.__timeLoad(${JSON.stringify(command)}, ${JSON.stringify(args)})`);
const invoke = (command, args) => ws.evaluate(`window.__vantrelShell.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})`);

// Warm-up: one tab through its whole life.
await timeLoad("browser_create_tab", { tabId: "warm", input: `${base}/warm`, bounds, visible: true });
await invoke("browser_close_tab", { tabId: "warm" });

const creates = [];
const navigations = [];
const roundTrips = [];
await timeLoad("browser_create_tab", { tabId: "nav", input: `${base}/nav/start`, bounds, visible: true });
for (let i = 0; i < runs; i++) {
  roundTrips.push(await ws.evaluate("window.__roundTrip()"));
  creates.push(await timeLoad("browser_create_tab", { tabId: `c${i}`, input: `${base}/create/${i}`, bounds, visible: true }));
  await invoke("browser_close_tab", { tabId: `c${i}` });
  navigations.push(await timeLoad("browser_navigate_tab", { tabId: "nav", input: `${base}/nav/${i}` }));
  await sleep(200);
}
await invoke("browser_close_tab", { tabId: "nav" });

// Memory: the idle program, then 1, 5 and 10 tabs (one shown, the rest hidden, as the
// workspace keeps them), each after the loads have settled.
const pid = processesOf(app.home)[0];
const settle = async () => {
  await sleep(3000);
  const samples = [];
  for (let k = 0; k < 3; k++) { samples.push(proportionalMemory(pid)); await sleep(500); }
  return { own: median(samples.map((s) => s.own)), total: median(samples.map((s) => s.total)) };
};
const idle = await settle();
const perTab = [];
let open = 0;
for (const n of [1, 5, 10]) {
  for (; open < n; open++)
    await timeLoad("browser_create_tab", { tabId: `m${open}`, input: `${base}/memory/${open}`, bounds, visible: open === 0 });
  const m = await settle();
  const metrics = await invoke("browser_runtime_metrics", {});
  perTab.push({ n, own: (m.own - idle.own) / n, total: (m.total - idle.total) / n, metrics });
}

ws.close();
await app.stop();
app.cleanup();
server.close();

const c = median(creates), nv = median(navigations), rt = median(roundTrips);
console.log(`runs: ${runs}`);
console.log(`create tab to first "finished": median ${c.toFixed(1)} ms (min ${Math.min(...creates).toFixed(1)}, max ${Math.max(...creates).toFixed(1)})`);
console.log(`baseline navigate existing tab to "finished": median ${nv.toFixed(1)} ms; ratio create/navigate ${(c / nv).toFixed(2)}x`);
console.log(`baseline command round trip: median ${rt.toFixed(2)} ms; ratio create/round trip ${(c / rt).toFixed(0)}x`);
console.log(`idle program, PSS: own ${mib(idle.own)} MiB, with engine processes ${mib(idle.total)} MiB`);
for (const p of perTab) {
  console.log(`${String(p.n).padStart(2)} tab(s), PSS: per tab own +${mib(p.own)} MiB (${((p.own / idle.own) * 100).toFixed(1)}% of idle own), ` +
    `with engine processes +${mib(p.total)} MiB (${((p.total / idle.total) * 100).toFixed(1)}% of idle total); ` +
    `metrics working_set ${mib(p.metrics.working_set_bytes)} MiB, private ${mib(p.metrics.private_bytes)} MiB, webviews ${p.metrics.webviews}`);
}
