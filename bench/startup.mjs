// Start-up and idle memory of the program against a bare Qt WebEngine program that shows one
// local page (bench/bare_webengine.cpp), both headless and measured alternately in one run:
//   - start-up: from spawning the process to the page being ready, read from the page's own
//     clock (the bare page's load event; the workspace's "cv-ready" mark, set once the tree and
//     the start view are drawn), for an empty workspace and one of 10,000 pages of 50 blocks;
//   - first paint: from spawning the process to the page's first paint with content;
//   - memory: PSS summed over the process and every engine process it started, after 3 s idle.
// Each program profile has done its one-time restart before, so figures are everyday starts.
// With --against, a second build of the program (an earlier version) is measured in the same
// alternation, and the figures of this build are also given as ratios to it.
//   node bench/startup.mjs [runs] [--pages 10000] [--against <other vantrel binary>]
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { App, makeProfile, environmentFor, freePort, sleep, waitUntil, repoRoot, programPath } from "../tests/e2e/lib/app.mjs";
import { CdpSession } from "../tests/e2e/lib/cdp.mjs";
import { proportionalMemory, median, mib } from "./lib/memory.mjs";

const runs = Number(process.argv[2] && !process.argv[2].startsWith("--") ? process.argv[2] : 5);
const pagesAt = process.argv.indexOf("--pages");
const PAGES = pagesAt > 0 ? Number(process.argv[pagesAt + 1]) : 10000;
const againstAt = process.argv.indexOf("--against");
const AGAINST = againstAt > 0 ? path.resolve(process.argv[againstAt + 1]) : null;
if (AGAINST && !fs.existsSync(AGAINST)) throw new Error(`${AGAINST} not found`);

function bareProgram() {
  const candidates = [process.env.VANTREL_BARE_BINARY, path.join(repoRoot, "build", "bench", "bare_webengine")].filter(Boolean);
  const found = candidates.find((p) => fs.existsSync(p));
  if (!found) throw new Error(`bare_webengine not found (tried ${candidates.join(", ")}); set VANTREL_BARE_BINARY`);
  return found;
}

// The bare program's page: about the size of a simple local document.
const bareHome = makeProfile();
const barePage = path.join(bareHome, "page.html");
fs.writeFileSync(barePage, `<!doctype html><meta charset="utf-8"><title>Bare</title><body style="background:#111214;color:#e8e9eb"><main>${"<p>Some text of a local page.</p>".repeat(40)}</main>`);

async function connect(port, match) {
  const target = await waitUntil(async () => {
    const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json();
    return list.find((t) => t.type === "page" && match(t.url));
  }, { intervalMs: 10, timeoutMs: 60000, what: "the page" });
  const session = await CdpSession.connect(target.webSocketDebuggerUrl);
  await session.send("Runtime.enable");
  return session;
}

// Epoch milliseconds at which the page became ready, by the page's clock.
const READY = {
  bare: `new Promise((resolve) => {
    const done = () => { const n = performance.getEntriesByType("navigation")[0]; resolve(performance.timeOrigin + n.loadEventEnd); };
    if (document.readyState === "complete" && performance.getEntriesByType("navigation")[0]?.loadEventEnd) done();
    else window.addEventListener("load", () => setTimeout(done, 0));
  })`,
  app: `new Promise((resolve) => {
    const done = () => resolve(performance.timeOrigin + performance.getEntriesByName("cv-ready")[0].startTime);
    if (performance.getEntriesByName("cv-ready").length) done();
    else document.addEventListener("cv:ready", () => setTimeout(done, 0));
  })`,
};

async function runOnce(kind, home, binary = programPath()) {
  const port = await freePort();
  const env = environmentFor(home, port);
  const t0 = Date.now();
  const child = kind === "bare"
    ? spawn(bareProgram(), [barePage], { env, stdio: "ignore" })
    : spawn(binary, [], { env, stdio: "ignore" });
  const exited = new Promise((resolve) => child.on("exit", resolve));
  try {
    const session = await connect(port, kind === "bare" ? (u) => u.startsWith("file:") : (u) => u.startsWith("vantrel://app/app.html"));
    const readyAt = await session.evaluate(READY[kind === "bare" ? "bare" : "app"]);
    const pages = kind === "bare" ? 0 : await session.evaluate("window.CV.state.pages.length");
    await sleep(3000);  // idle
    const memory = proportionalMemory(child.pid);
    // The first paint with content: the bare page itself; the workspace with its first view drawn
    // (its frame is kept out of layout until then).
    const paintAt = await session.evaluate(`(() => {
      const p = performance.getEntriesByName("first-contentful-paint")[0];
      return p ? performance.timeOrigin + p.startTime : null;
    })()`);
    session.close();
    return { start: readyAt - t0, paint: paintAt === null ? null : paintAt - t0, memory, pages };
  } finally {
    child.kill("SIGTERM");
    await Promise.race([exited, sleep(10000)]);
    if (child.exitCode === null) child.kill("SIGKILL");
  }
}

// Profiles past their one-time restart: one empty, one holding the pages; made by the given build
// of the program, since a build may keep its data in a newer form than another can read.
async function settledProfile(seed, binary = programPath()) {
  const saved = process.env.VANTREL_BINARY;
  process.env.VANTREL_BINARY = binary;
  try {
    return await seededProfile(seed);
  } finally {
    if (saved === undefined) delete process.env.VANTREL_BINARY;
    else process.env.VANTREL_BINARY = saved;
  }
}

async function seededProfile(seed) {
  const first = await new App({ home: makeProfile() }).start();
  await first.settle();
  if (!seed) return first.home;
  const app = await new App({ home: first.home }).start();
  const ws = await app.workspace(60000);
  await waitUntil(() => ws.evaluate(`document.documentElement.classList.contains("cv-ready")`), { what: "the workspace" });
  for (let start = 0; start < seed; start += 1000) {
    await ws.evaluate(`(async () => {
      const pages = [];
      for (let i = ${start}; i < ${Math.min(seed, start + 1000)}; i += 1) {
        const blocks = Array.from({ length: 50 }, (_, b) => ({ type: b % 10 ? "p" : "h2", text: "note " + i + "-" + b + " garden river <b>lantern</b> " + (b % 7) }));
        pages.push({ id: "seed-" + i, title: "Page " + i, parent_id: i % 10 ? "seed-" + (i - (i % 10)) : null, content: JSON.stringify(blocks), sort: i });
      }
      await window.CV.api.importJson({ pages });
      return true;
    })()`);
  }
  ws.close();
  await app.stop();
  return first.home;
}

const emptyHome = await settledProfile(0);
const fullHome = await settledProfile(PAGES);
const otherEmptyHome = AGAINST ? await settledProfile(0, AGAINST) : null;
const otherFullHome = AGAINST ? await settledProfile(PAGES, AGAINST) : null;
// One warm-up start of each, so the first measured run does not pay for a cold disk cache.
await runOnce("bare", bareHome);
await runOnce("app", emptyHome);
await runOnce("app", fullHome);
if (AGAINST) {
  await runOnce("app", otherEmptyHome, AGAINST);
  await runOnce("app", otherFullHome, AGAINST);
}

const cases = { bare: [], empty: [], full: [], emptyBefore: [], fullBefore: [] };
const seen = new Set();
const loadBefore = os.loadavg();
// The two builds swap places every round, so neither always runs right after the bare program.
const pair = async (i, [home, otherHome], mine, other) => {
  const order = i % 2 ? [[other, AGAINST, otherHome], [mine, programPath(), home]] : [[mine, programPath(), home], [other, AGAINST, otherHome]];
  for (const [list, binary, home] of order) {
    if (!binary) continue;
    const r = await runOnce("app", home, binary);
    if (list === cases.full) seen.add(r.pages);
    list.push(r);
  }
};
for (let i = 0; i < runs; i++) {
  cases.bare.push(await runOnce("bare", bareHome));
  await pair(i, [emptyHome, otherEmptyHome], cases.empty, cases.emptyBefore);
  cases.bare.push(await runOnce("bare", bareHome));
  await pair(i, [fullHome, otherFullHome], cases.full, cases.fullBefore);
}
const loadAfter = os.loadavg();
for (const home of [bareHome, emptyHome, fullHome, otherEmptyHome, otherFullHome]) if (home) fs.rmSync(home, { recursive: true, force: true });

const figure = (list, f) => median(list.map(f));
const start = (k) => figure(cases[k], (r) => r.start);
const paint = (k) => {
  const painted = cases[k].filter((r) => r.paint !== null);
  return painted.length ? figure(painted, (r) => r.paint) : NaN;
};
const pss = (k) => figure(cases[k], (r) => r.memory.total);
const own = (k) => figure(cases[k], (r) => r.memory.own);
const procs = (k) => figure(cases[k], (r) => r.memory.processes);
console.log(`runs: ${runs} of each program case, the bare program alternated before each (median)`);
console.log(`load average (1/5/15 min): ${loadBefore.map((x) => x.toFixed(1)).join(" ")} before, ${loadAfter.map((x) => x.toFixed(1)).join(" ")} after, on ${os.cpus().length} cores`);
console.log("case                      | start-up ms | ratio | first paint ms | ratio | PSS total MiB | ratio | PSS main MiB | processes");
const row = (label, k) => console.log(
  `${label.padEnd(25)} | ${start(k).toFixed(0).padStart(11)} | ${(start(k) / start("bare")).toFixed(2).padStart(5)} | ` +
  `${paint(k).toFixed(0).padStart(14)} | ${(paint(k) / paint("bare")).toFixed(2).padStart(5)} | ` +
  `${mib(pss(k)).padStart(13)} | ${(pss(k) / pss("bare")).toFixed(2).padStart(5)} | ${mib(own(k)).padStart(12)} | ${String(procs(k)).padStart(9)}`);
row("bare WebEngine, one page", "bare");
row("workspace, empty", "empty");
row(`workspace, ${[...seen].join("/")} pages`, "full");
if (AGAINST) {
  row("other build, empty", "emptyBefore");
  row(`other build, ${[...seen].join("/")} pages`, "fullBefore");
  const vs = (k, before) => `start-up ${(start(k) / start(before)).toFixed(2)}x, PSS ${(pss(k) / pss(before)).toFixed(2)}x`;
  console.log(`this build against ${AGAINST}: empty ${vs("empty", "emptyBefore")}; with pages ${vs("full", "fullBefore")}`);
}
console.log("goals: start-up <= 1.2x bare (empty), <= 1.3x bare (10,000 pages); idle PSS <= 1.15x bare");
