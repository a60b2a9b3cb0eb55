// Block editor in Debian's Chromium: opening and redrawing a page of 1,000 blocks, and a keystroke on it
// (the input handler, then the save it schedules until "cv:saved"), against a page of 10 blocks,
// measured alternately in the same run. Prints medians and the ratio 1,000 / 10.
// Usage: node bench/editor.mjs [--runs 15]
import { startWorkspace } from "../web/test/support/browser.mjs";

const runsArg = process.argv.indexOf("--runs");
const RUNS = runsArg > 0 ? Number(process.argv[runsArg + 1]) : 15;

const ws = await startWorkspace({ mode: "web" });
const { page } = ws;
try {
  await ws.open();
  const figures = await page.evaluate(async (runs) => {
    const { CV } = window;
    // A realistic mix: text, headings, lists, to-dos, code, tables and a few media cards.
    const mix = (n) => Array.from({ length: n }, (_, i) => {
      const k = i % 10;
      if (k === 0) return { type: "h2", text: `Section ${i}` };
      if (k === 3) return { type: "todo", text: `task <b>${i}</b>`, checked: i % 2 === 0, due: "2026-07-11" };
      if (k === 5) return { type: "code", lang: "js", text: `const x${i} = ${i};\nconsole.log(x${i});` };
      if (k === 7) return { type: "table", rows: [["Name", "Qty"], [`row ${i}`, "3"], ["b", "4"]], colTypes: ["text", "number"], cellBg: {}, spans: {} };
      if (k === 8) return { type: "bullet", text: `item ${i} with <i>style</i>` };
      return { type: "p", text: `Paragraph ${i}: the garden river <b>lantern</b> and <a href="https://example.com/${i}">a link</a>.` };
    });
    const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    const saved = () => new Promise((resolve) => document.addEventListener("cv:saved", resolve, { once: true }));
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const out = {};
    for (const n of [10, 1000]) out[n] = { open: [], render: [], key: [], trip: [] };
    for (let r = 0; r < runs; r += 1) {
      for (const n of r % 2 ? [1000, 10] : [10, 1000]) {
        // A new page each run: its text has not been drawn before.
        const blocks = mix(n).map((b) => (b.text && b.type !== "code" ? { ...b, text: `${b.text} r${r}` } : b));
        const id = (await CV.api.create({ title: `Bench ${n} ${r}`, content: JSON.stringify(blocks) })).id;
        let t0 = performance.now();
        await CV.openPage(id);
        document.body.offsetHeight; // the first layout belongs to the opening
        out[n].open.push(performance.now() - t0);
        t0 = performance.now();
        CV.renderBlocks();
        document.body.offsetHeight;
        out[n].render.push(performance.now() - t0);
        await frame();
        // A keystroke in the middle block, as the engine delivers typed text.
        const at = Math.floor(n / 2) + 1;
        const el = document.querySelector(`#blocks .block[data-index="${at}"] [contenteditable="true"]`);
        CV.focusBlock(at);
        await frame();
        const done = saved();
        t0 = performance.now();
        document.execCommand("insertText", false, "x");
        out[n].key.push(performance.now() - t0);
        await done;
        out[n].trip.push(performance.now() - t0);
        if (!el.textContent.endsWith("x")) throw new Error("the keystroke did not land");
        await CV.api.del(id);
      }
    }
    const row = (n) => ({ open: median(out[n].open), render: median(out[n].render), key: median(out[n].key), trip: median(out[n].trip) });
    return { 10: row(10), 1000: row(1000) };
  }, RUNS);
  const a = figures[10];
  const b = figures[1000];
  const f = (x) => x.toFixed(2).padStart(9);
  console.log(`runs ${RUNS}, medians in ms (the save waits 600 ms after the last change)`);
  console.log("                          10 blocks  1000 blocks    ratio");
  console.log(`open page (first draw)  ${f(a.open)}    ${f(b.open)}  ${(b.open / a.open).toFixed(1).padStart(7)}x`);
  console.log(`redraw after a change   ${f(a.render)}    ${f(b.render)}  ${(b.render / a.render).toFixed(1).padStart(7)}x`);
  console.log(`keystroke handler       ${f(a.key)}    ${f(b.key)}  ${(b.key / a.key).toFixed(1).padStart(7)}x`);
  console.log(`keystroke to saved      ${f(a.trip)}    ${f(b.trip)}  ${(b.trip / a.trip).toFixed(2).padStart(7)}x`);
  console.log(`  of which after delay  ${f(a.trip - 600)}    ${f(b.trip - 600)}  ${((b.trip - 600) / (a.trip - 600)).toFixed(1).padStart(7)}x`);
} finally {
  await ws.close();
}
