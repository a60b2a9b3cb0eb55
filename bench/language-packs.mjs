// Language packs against whole tables, in Debian's Chromium: the workspace built both ways (its
// scripts with English alone plus one pack per language, and every language in the scripts), each
// opened cold in a fresh browser context, alternated, in English, French and Japanese. Prints the
// median page clock to "cv-ready", the time the deferred scripts took (DOMContentLoaded after the
// document was parsed), the engine's time compiling and running the first view's scripts (from
// its trace), the script bytes the first view loads and the JavaScript heap after a collection,
// with the ratio packs / whole for each.
//   node bench/language-packs.mjs [runs]
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { buildWorkspace } from "../web/build.mjs";
import { startFakeVendor } from "../web/test/support/fake-vendor.mjs";
import { startStaticServer } from "../web/test/support/static-server.mjs";
import { CHROMIUM } from "../web/test/support/browser.mjs";
import { median } from "./lib/memory.mjs";

const runs = Number(process.argv[2] || 7);
const LANGS = ["en", "fr", "ja"];
const webDir = resolve(dirname(fileURLToPath(import.meta.url)), "../web");
const tmp = await mkdtemp(join(tmpdir(), "vantrel-packs-bench-"));
const allowOrigins = [];
const vendor = await startFakeVendor({ allowOrigins });
const builds = {};
for (const [name, languagePacks] of [["packs", true], ["whole", false]]) {
  const out = join(tmp, name);
  await buildWorkspace({ out, apiOrigin: vendor.origin, languagePacks });
  const server = await startStaticServer({ roots: [out, join(webDir, "public")], apiOrigin: vendor.origin, apiHandler: vendor.handle });
  allowOrigins.push(server.origin);
  builds[name] = { out, server };
}
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--js-flags=--expose-gc"] });

async function once(name, lang) {
  const context = await browser.newContext();
  await context.addInitScript((code) => localStorage.setItem("cvInterfaceLanguage", code), lang);
  const page = await context.newPage();
  await browser.startTracing(page, { categories: ["devtools.timeline"] });
  await page.goto(`${builds[name].server.origin}/app.html`);
  await page.waitForSelector("html.cv-ready", { timeout: 30000 });
  // Compiling and running the first view's scripts (boot, pack, workspace), from the engine's trace.
  const trace = JSON.parse((await browser.stopTracing()).toString("utf8"));
  const evaluation = trace.traceEvents.filter((e) => e.name === "EvaluateScript" && e.ph === "X" && /\/(boot\.js|assets\/vantrel-(lang-\w+|workspace)-v1\.js)/.test(e.args?.data?.url || ""))
    .reduce((sum, e) => sum + e.dur / 1000, 0);
  const figures = await page.evaluate(() => {
    const nav = performance.getEntriesByType("navigation")[0];
    return { ready: performance.getEntriesByName("cv-ready")[0].startTime, scripts: nav.domContentLoadedEventStart - nav.domInteractive, lang: document.documentElement.lang };
  });
  figures.evaluation = evaluation;
  if (figures.lang !== lang) throw new Error(`${name} opened in ${figures.lang}, not ${lang}`);
  const cdp = await context.newCDPSession(page);
  await cdp.send("HeapProfiler.collectGarbage");
  figures.heap = (await cdp.send("Runtime.getHeapUsage")).usedSize;
  await context.close();
  return figures;
}

async function firstViewBytes(name, lang) {
  const files = ["boot.js", "assets/vantrel-workspace-v1.js"];
  if (name === "packs" && lang !== "en") files.push(`assets/vantrel-lang-${lang}-v1.js`);
  let total = 0;
  for (const file of files) total += (await readFile(join(builds[name].out, file))).length;
  return total;
}

const rows = [];
try {
  for (const lang of LANGS) {
    const seen = { packs: [], whole: [] };
    await once("packs", lang); // warm the browser once per language
    for (let r = 0; r < runs; r += 1) {
      for (const name of r % 2 ? ["whole", "packs"] : ["packs", "whole"]) seen[name].push(await once(name, lang));
    }
    for (const name of ["packs", "whole"]) {
      const pick = (key) => median(seen[name].map((f) => f[key]));
      rows.push({ lang, name, ready: pick("ready"), scripts: pick("scripts"), evaluation: pick("evaluation"), heap: pick("heap"), bytes: await firstViewBytes(name, lang) });
    }
  }
} finally {
  await browser.close();
  for (const { server } of Object.values(builds)) await server.close();
  await vendor.close();
  await rm(tmp, { recursive: true, force: true });
}

console.log(`workspace first view, packs against whole tables (median of ${runs} cold opens each, alternated)`);
console.log("lang | build | cv-ready ms | ratio | deferred scripts ms | ratio | script evaluation ms | ratio | first-view script KB | ratio | JS heap MiB | ratio");
const ratio = (a, b) => `${(a / b).toFixed(2)}x`.padStart(5);
for (const row of rows) {
  const base = rows.find((r) => r.lang === row.lang && r.name === "whole");
  console.log(`${row.lang.padEnd(4)} | ${row.name.padEnd(5)} | ${row.ready.toFixed(0).padStart(11)} | ${ratio(row.ready, base.ready)} | ${row.scripts.toFixed(0).padStart(19)} | ${ratio(row.scripts, base.scripts)} | ${row.evaluation.toFixed(1).padStart(20)} | ${ratio(row.evaluation, base.evaluation)} | ${(row.bytes / 1024).toFixed(0).padStart(20)} | ${ratio(row.bytes, base.bytes)} | ${(row.heap / 1048576).toFixed(1).padStart(11)} | ${ratio(row.heap, base.heap)}`);
}
