// A search from the browser panel's address field in the real program, headless:
//  - from Enter to the results drawn (stand-in vendor behind a TLS front on loopback), against
//    the bare request (fetch of the same search address and its JSON) in the same run;
//  - from Enter to the AI answer drawn (loopback OpenAI-compatible provider), against the bare
//    browser_ai_generate command with the same sources.
// Runs are alternated; medians and ratios are printed. The provider key needs a keyring:
//   VANTREL_BINARY=<program> dbus-run-session -- scripts/with-keyring.sh node bench/ai-search.mjs [runs]
import http from "node:http";
import { startFakeVendor } from "../web/test/support/fake-vendor.mjs";
import { App, shellOk, waitUntil } from "../tests/e2e/lib/app.mjs";
import { startVendorFront, vendorEnv, VENDOR_HOST, FAVICON_HOST } from "../tests/e2e/lib/vendor-front.mjs";

const runs = Number(process.argv[2] || 15);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(2)} ms`;

const vendor = await startFakeVendor({ allowOrigins: ["vantrel://app"] });
const front = await startVendorFront(vendor);
const provider = http.createServer((req, res) => {
  req.resume();
  req.on("end", () => {
    res.writeHead(200, { "content-type": "application/json" });
    res.end(JSON.stringify({ choices: [{ message: { role: "assistant", content: "A short answer citing [1] and [2]." } }] }));
  });
});
await new Promise((r) => provider.listen(0, "127.0.0.1", r));

const app = await new App({ extraEnv: vendorEnv(front, [FAVICON_HOST]) }).start();
await app.exited; // a new profile restarts once
const ws = await app.workspace(60000);
try {
  await waitUntil(() => ws.evaluate("document.documentElement.classList.contains('cv-ready')"), { what: "the workspace" });
  await shellOk(ws, "browser_ai_save_secret", { provider: "openai-compatible", secret: "sk-bench" });
  const config = { provider: "openai-compatible", endpoint: `http://127.0.0.1:${provider.address().port}/v1`, model: "bench", temperature: 0.2 };
  await ws.evaluate(`(() => {
    localStorage.setItem("cvBrowserAiConfigV1", ${JSON.stringify(JSON.stringify(config))});
    window.CV.openBrowser();
    const until = (test) => new Promise((resolve) => {
      const check = () => { if (test()) { observer.disconnect(); resolve(performance.now()); return true; } return false; };
      const observer = new MutationObserver(check);
      observer.observe(document.getElementById("browserStage"), { childList: true, subtree: true, characterData: true });
      check();
    });
    window.__panelSearch = async (query) => {
      const field = document.getElementById("browserAddress");
      field.value = query;
      const t0 = performance.now();
      const results = until(() => [...document.querySelectorAll(".browser-search-page .browser-result-title")].length > 0 && document.querySelector(".browser-search-query")?.textContent === query);
      const answer = until(() => document.querySelector(".browser-search-query")?.textContent === query && document.querySelector(".browser-answer:not(.pending) h3")?.textContent === "AI answer");
      field.form.requestSubmit();
      return [(await results) - t0, (await answer) - t0];
    };
    window.__bareSearch = async (query) => {
      const t0 = performance.now();
      const res = await fetch("https://${VENDOR_HOST}/api/browser/search?" + new URLSearchParams({ q: query, type: "web", count: "20", offset: "0", lang: "en", country: "US" }),
        { headers: { "X-Vantrel-Client-Id": localStorage.getItem("cvBrowserClientId") || "bench" }, cache: "no-store" });
      const data = await res.json();
      const t1 = performance.now();
      const sources = data.results.map((r) => ({ title: r.title, url: r.url, snippet: r.snippet || "" }));
      const request = { ...${JSON.stringify(config)}, query, sources };
      await window.__vantrelShell.invoke("browser_ai_generate", { request });
      return [t1 - t0, performance.now() - t1];
    };
    return true;
  })()`);
  await waitUntil(() => ws.evaluate("Boolean(document.getElementById('browserAddress'))"), { what: "the panel" });
  await ws.evaluate(`window.__panelSearch("warm up")`);
  await ws.evaluate(`window.__bareSearch("warm up")`);

  const panel = { results: [], answer: [] };
  const bare = { results: [], answer: [] };
  for (let i = 0; i < runs; i++) {
    const [r, a] = await ws.evaluate(`window.__panelSearch("panel query ${i}")`);
    panel.results.push(r);
    panel.answer.push(a);
    const [br, ba] = await ws.evaluate(`window.__bareSearch("bare query ${i}")`);
    bare.results.push(br);
    bare.answer.push(ba);
  }
  const line = (what, p, b, bareWhat) => console.log(`${what} (median of ${runs}): panel ${ms(median(p))}, ${bareWhat} ${ms(median(b))}, ratio ${(median(p) / median(b)).toFixed(2)}`);
  line("Enter → results drawn", panel.results, bare.results, "bare search request");
  line("Enter → AI answer drawn", panel.answer, bare.answer.map((a, i) => a + bare.results[i]), "bare search + browser_ai_generate");
} finally {
  ws.close();
  await app.stop();
  app.cleanup();
  provider.close();
  front.close();
  await vendor.close();
}
