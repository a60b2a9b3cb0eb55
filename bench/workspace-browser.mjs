// Workspace in Debian's Chromium: start-up to ready, open, search and save at 100, 1,000 and 10,000
// pages of 50 blocks, in the real IndexedDB. Prints ms per operation and the ratio to the 100-page
// run measured in the same run. Usage: node bench/workspace-browser.mjs [--max 10000]
import { startWorkspace } from "../web/test/support/browser.mjs";

const maxArg = process.argv.indexOf("--max");
const MAX = maxArg > 0 ? Number(process.argv[maxArg + 1]) : 10000;
const LEVELS = [100, 1000, 10000].filter((n) => n <= MAX);

const ws = await startWorkspace({ mode: "web" });
const { page } = ws;
const rows = [];
try {
  await ws.open();
  let count = 0;
  for (const level of LEVELS) {
    await page.evaluate(async ({ from, to }) => {
      for (let start = from; start < to; start += 1000) {
        const pages = [];
        for (let i = start; i < Math.min(to, start + 1000); i += 1) {
          const blocks = Array.from({ length: 50 }, (_, b) => ({ type: b % 10 ? "p" : "h2", text: `note ${i}-${b} garden river <b>lantern</b> ${b % 7}` }));
          if (i % 1000 === 17) blocks[25] = { type: "p", text: "the zephyrine clue sits here" };
          pages.push({ id: `seed-${i}`, title: `Page ${i}`, parent_id: i % 10 ? `seed-${i - (i % 10)}` : null, content: JSON.stringify(blocks), sort: i });
        }
        await window.CV.api.importJson({ pages });
      }
      localStorage.removeItem("lastPage");
    }, { from: count, to: level });
    count = level;
    const t0 = Date.now();
    await page.reload();
    await page.waitForSelector("html.cv-ready");
    const startup = Date.now() - t0;
    await page.waitForTimeout(1500); // let the search text build at idle
    const figures = await page.evaluate(async (n) => {
      const median = async (runs, fn) => {
        const times = [];
        for (let r = 0; r < runs; r += 1) {
          const a = performance.now();
          await fn(r);
          times.push(performance.now() - a);
        }
        times.sort((x, y) => x - y);
        return times[Math.floor(times.length / 2)];
      };
      const open = await median(7, (r) => window.CV.openPage(`seed-${(r * 37 + 5) % n}`));
      const search = await median(5, () => window.CV.api.search("zephyrine"));
      await window.CV.openPage("seed-5");
      const save = await median(7, async (r) => {
        window.CV.state.blocks[0].text = `edited ${r}`;
        window.CV.scheduleSave();
        await window.CV.saveNow();
      });
      return { open, search, save };
    }, level);
    rows.push({ level, startup, ...figures });
  }
} finally {
  await ws.close();
}

const base = rows[0];
const f = (v) => v.toFixed(1).padStart(8);
const r = (v, b) => `${(v / b).toFixed(1)}x`.padStart(7);
console.log("workspace in Chromium (real IndexedDB; median ms per operation)");
console.log("  pages | start-up |     open |   search |     save");
for (const x of rows) console.log(`${String(x.level).padStart(7)} | ${f(x.startup)} | ${f(x.open)} | ${f(x.search)} | ${f(x.save)}`);
console.log("ratio to the 100-page run:");
for (const x of rows) console.log(`${String(x.level).padStart(7)} | start-up ${r(x.startup, base.startup)} | open ${r(x.open, base.open)} | search ${r(x.search, base.search)} | save ${r(x.save, base.save)}`);
