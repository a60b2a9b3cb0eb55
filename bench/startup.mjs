// Start-up to workspace ready and resident memory at idle, for the real program run
// headless. Each run uses a profile that has already done its one-time restart, so the
// figure is the everyday start. Baseline, same run: process start until the engine shows
// its first page at all (DevTools lists a page), so the ratio is what the workspace adds.
//   node bench/startup.mjs [runs]
import { App, makeProfile, processesOf, sleep, waitUntil, residentMemory } from "../tests/e2e/lib/app.mjs";

const runs = Number(process.argv[2] || 5);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const home = makeProfile();
{
  const warm = await new App({ home }).start();
  await warm.exited;  // the one-time restart of a new profile
  const ws = await warm.workspace();
  ws.close();
  await warm.stop();
}

const starts = [];
const firstPages = [];
const memory = [];
for (let i = 0; i < runs; i++) {
  const t0 = performance.now();
  const app = await new App({ home }).start();
  await waitUntil(async () => (await app.targets()).some((t) => t.type === "page"), { intervalMs: 10, what: "a page" });
  firstPages.push(performance.now() - t0);
  const ws = await app.workspace(60000);
  await waitUntil(() => ws.evaluate(`document.readyState === "complete"`), { what: "load" });
  starts.push(performance.now() - t0);
  await sleep(3000);  // idle
  memory.push(residentMemory(processesOf(home)[0]));
  ws.close();
  await app.stop();
}
new App({ home }).cleanup();

const mib = (b) => (b / 1048576).toFixed(1);
console.log(`runs: ${runs}`);
console.log(`start-up to workspace loaded: median ${median(starts).toFixed(0)} ms (min ${Math.min(...starts).toFixed(0)}, max ${Math.max(...starts).toFixed(0)})`);
console.log(`baseline, engine's first page listed: median ${median(firstPages).toFixed(0)} ms; ratio workspace/first page ${(median(starts) / median(firstPages)).toFixed(2)}x`);
console.log(`resident memory at idle: main process ${mib(median(memory.map((m) => m.own)))} MiB, with engine helpers ${mib(median(memory.map((m) => m.total)))} MiB`);
