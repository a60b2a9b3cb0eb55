import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { buildWorkspace } from "../web/build.mjs";
import { startFakeVendor } from "../web/test/support/fake-vendor.mjs";
import { startStaticServer } from "../web/test/support/static-server.mjs";
import { CHROMIUM } from "../web/test/support/browser.mjs";
const tmp = await mkdtemp(join(tmpdir(), "lpdiag-"));
const allowOrigins = [];
const vendor = await startFakeVendor({ allowOrigins });
const builds = {};
for (const [name, languagePacks] of [["packs", true], ["whole", false]]) {
  const out = join(tmp, name);
  await buildWorkspace({ out, apiOrigin: vendor.origin, languagePacks });
  builds[name] = await startStaticServer({ roots: [out, join(process.cwd(), "web/public")], apiOrigin: vendor.origin, apiHandler: vendor.handle });
  allowOrigins.push(builds[name].origin);
}
const browser = await chromium.launch({ executablePath: CHROMIUM, headless: true, args: ["--no-sandbox", "--disable-gpu"] });
const rows = { packs: {}, whole: {} };
for (let r = 0; r < 8; r++) for (const name of r % 2 ? ["packs", "whole"] : ["whole", "packs"]) {
  const context = await browser.newContext();
  await context.addInitScript(() => localStorage.setItem("cvInterfaceLanguage", "fr"));
  const page = await context.newPage();
  await browser.startTracing(page, { categories: ["devtools.timeline", "v8"] });
  await page.goto(`${builds[name].origin}/app.html`);
  await page.waitForSelector("html.cv-ready");
  const trace = JSON.parse((await browser.stopTracing()).toString("utf8"));
  for (const e of trace.traceEvents.filter((e) => e.name === "EvaluateScript" && e.ph === "X")) {
    const k = (e.args.data.url || "").replace(/.*\//, "");
    const inner = trace.traceEvents.filter((x) => x.tid === e.tid && x.ph === "X" && x.ts >= e.ts && x.ts <= e.ts + e.dur && /Compile|Parse|compile|parse/.test(x.name)).reduce((s, x) => s + x.dur, 0);
    (rows[name][k] ||= []).push([e.dur / 1000, inner / 1000]);
  }
  await context.close();
}
const med = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const name of ["packs", "whole"]) for (const [k, v] of Object.entries(rows[name])) if (/boot|lang|workspace/.test(k)) console.log(name, k.padEnd(30), "eval", med(v.map((x) => x[0])).toFixed(1), "compile/parse inside", med(v.map((x) => x[1])).toFixed(1));
await browser.close(); for (const s of Object.values(builds)) await s.close(); await vendor.close(); await rm(tmp, { recursive: true, force: true });
