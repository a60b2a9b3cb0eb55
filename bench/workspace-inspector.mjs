// Workspace inspector benchmark: what recording adds to a console call and to a request. The
// baseline is the console as the bridge filters it (and the bare request function), measured
// alternately with the recorded one in the same run. Prints medians in microseconds and ratios.
// Usage: node bench/workspace-inspector.mjs
import { performance } from "node:perf_hooks";
import { installConsoleFilter, isShellIpcRequest, isShellNoise } from "../web/src/bridge/console-filter.js";
import { installRecorder } from "../web/src/bridge/inspector/recorder.js";

const ROUNDS = 15;
const CALLS = 2000;

function fakeWindow() {
  const sink = () => {};
  const console = { log: sink, info: sink, warn: sink, error: sink, debug: sink };
  installConsoleFilter(console);
  const response = { status: 200, statusText: "OK", headers: new Map([["content-length", "12"]]) };
  return {
    console,
    fetch: () => Promise.resolve(response),
    addEventListener() {},
    document: { readyState: "complete" },
    location: { href: "vantrel://app/app.html" },
    performance,
  };
}

const plain = fakeWindow();
const recorded = fakeWindow();
installRecorder(recorded, { isShellNoise, isShellIpcRequest });

const page = { id: "p1", title: "A page", blocks: Array.from({ length: 20 }, (_, i) => ({ type: "p", text: `block ${i}` })) };
const cases = {
  "console.log(text, number)": (w) => {
    for (let i = 0; i < CALLS; i += 1) w.console.log("saved page", i);
  },
  "console.warn(object of 20 blocks)": (w) => {
    for (let i = 0; i < CALLS; i += 1) w.console.warn("state", page);
  },
  "console.error(Error)": (w) => {
    const error = new Error("failed");
    for (let i = 0; i < CALLS; i += 1) w.console.error(error);
  },
  "fetch (resolved at once)": async (w) => {
    for (let i = 0; i < CALLS; i += 1) await w.fetch("/api/pages");
  },
};

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const [name, run] of Object.entries(cases)) {
  const base = [];
  const rec = [];
  for (let r = 0; r < ROUNDS; r += 1) {
    for (const [w, out] of r % 2 ? [[plain, base], [recorded, rec]] : [[recorded, rec], [plain, base]]) {
      const t = performance.now();
      await run(w);
      out.push(((performance.now() - t) * 1000) / CALLS);
    }
  }
  const b = median(base);
  const x = median(rec);
  console.log(`${name.padEnd(36)} baseline ${b.toFixed(2)} µs  recorded ${x.toFixed(2)} µs  ratio ${(x / b).toFixed(2)}`);
}
