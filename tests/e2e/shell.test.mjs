// The real program, headless: start-up hand-off, the bridge and the content policy.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { App, useWorkspace, makeProfile, processesOf, sleep, waitUntil, shellInvoke } from "./lib/app.mjs";

const WORKSPACE = "vantrel://app/app.html?v=0.1.75&native=1";
// The address the workspace document was loaded from: the first entry of the page's
// history (the loader replaced itself; the workspace may push its own routes later).
async function loadedFrom(ws) {
  // The page is found as soon as its first address is set; its history has an entry once
  // that navigation commits.
  const { entries } = await waitUntil(async () => {
    const history = await ws.send("Page.getNavigationHistory");
    return history.entries?.length ? history : null;
  }, { what: "the workspace's first navigation" });
  assert.ok(!entries.some((e) => e.url.includes("native-loader.html")), "the loader leaves no history entry");
  return entries[0].url;
}

describe("start-up", () => {
  const home = makeProfile();
  after(() => new App({ home }).cleanup());

  test("the first start restarts exactly once and lands on the workspace", async () => {
    const app = await new App({ home }).start();
    try {
      const first = await Promise.race([app.exited, sleep(20000).then(() => null)]);
      assert.deepEqual(first, { code: 0, signal: null }, "the first instance ends itself to restart");
      const ws = await app.workspace();
      assert.equal(await loadedFrom(ws), WORKSPACE);
      assert.equal(await ws.evaluate(`localStorage.getItem("cvNativeShellRestartVersion")`), "0.1.75");
      // The native side keeps its own record, so later starts skip the loader page.
      assert.equal(fs.readFileSync(path.join(home, "data", "com.corvella.browser", "shell-reset-version"), "utf8"), "0.1.75");
      // No reload loop: the same document stays, and the relaunched instance keeps running.
      await ws.evaluate("window.__e2eDocument = 1");
      await sleep(2000);
      assert.equal(await ws.evaluate("window.__e2eDocument"), 1);
      assert.equal(processesOf(home).length, 1);
      ws.close();
    } finally {
      await app.stop();
    }
  });

  test("a later start with the same profile goes straight to the workspace", async () => {
    const app = await new App({ home }).start();
    try {
      const ws = await app.workspace();
      assert.equal(await loadedFrom(ws), WORKSPACE);
      await ws.evaluate("window.__e2eDocument = 2");
      await sleep(1500);
      assert.equal(await ws.evaluate("window.__e2eDocument"), 2);
      assert.deepEqual(processesOf(home), [app.child.pid], "no restart: the started process is the one running");
      ws.close();
    } finally {
      await app.stop();
    }
  });
});

test("a terminate signal closes the program like its window, keeping what was just stored", async () => {
  const home = makeProfile();
  const app = await new App({ home }).start();
  try {
    await app.exited; // the one restart of a new profile
    const ws = await app.workspace();
    await ws.evaluate(`localStorage.setItem("cvSignalProbe", "kept"); true`);
    ws.close();
    for (const pid of processesOf(home)) process.kill(pid, "SIGTERM");
    await waitUntil(() => processesOf(home).length === 0, { what: "the program to end" });

    const again = await new App({ home }).start();
    const ws2 = await again.workspace();
    assert.equal(await ws2.evaluate(`localStorage.getItem("cvSignalProbe")`), "kept");
    ws2.close();
    await again.stop();
  } finally {
    await app.stop();
    app.cleanup();
  }
});

describe("workspace page", () => {
  let server;
  let serverPort;
  before(async () => {
    server = http.createServer((req, res) => {
      res.writeHead(200, { "content-type": "text/plain", "access-control-allow-origin": "*" });
      res.end("loopback ok");
    });
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    serverPort = server.address().port;
  });
  const running = useWorkspace({ ready: false });
  after(() => server.close());

  const invoke = (command, args) => shellInvoke(running.ws, command, args);

  test("the main window has its configured size", async () => {
    const { ws } = running;
    assert.deepEqual(await ws.evaluate("[innerWidth, innerHeight]"), [1280, 820]);
  });

  test("the bridge answers commands and names what it refuses", async () => {
    const { ws } = running;
    assert.deepEqual(await invoke("installed_app_version"), { ok: true, value: "0.1.75" });
    assert.deepEqual(await invoke("no_such_command"), { ok: false, error: 'Unknown command "no_such_command".' });
    assert.deepEqual(await invoke("Installed_app_version"), { ok: false, error: 'Unknown command "Installed_app_version".' });
    // Arguments are checked in table order before the handler runs: no tab is looked up.
    assert.deepEqual(await invoke("browser_tab_action", { tabId: "" }), {
      ok: false,
      error: 'Command "browser_tab_action" is missing the argument "action".',
    });
    assert.deepEqual(await invoke("browser_set_tab_visible", { tabId: "t", visible: "yes" }), {
      ok: false,
      error: 'Command "browser_set_tab_visible" needs the argument "visible" to be a boolean.',
    });
    // Listening gives back a function that ends the subscription.
    assert.equal(await ws.evaluate(`window.__vantrelShell.listen("browser-tab-load", () => {}).then((off) => typeof off)`), "function");
  });

  test("nothing is painted before the workspace script has run", async () => {
    const { ws } = running;
    // The engine honours blocking="render" (the program enables it), and the workspace script asks
    // for it: the first paint comes after every deferred script ran, that is after DOMContentLoaded.
    assert.equal(await ws.evaluate(`"blocking" in HTMLScriptElement.prototype && [...document.querySelector('script[src*="vantrel-workspace"]').blocking].join()`), "render");
    const times = await waitUntil(() => ws.evaluate(`(() => {
      const paint = performance.getEntriesByName("first-paint")[0];
      const nav = performance.getEntriesByType("navigation")[0];
      return paint && nav.domContentLoadedEventStart ? { paint: paint.startTime, scriptsRan: nav.domContentLoadedEventStart } : null;
    })()`), { what: "the first paint" });
    assert.ok(times.paint >= times.scriptsRan, JSON.stringify(times));
  });

  test("only nonced inline scripts run", async () => {
    const { ws } = running;
    const result = await ws.evaluate(`(() => {
      const nonce = document.querySelector("[nonce]")?.nonce || "";
      const run = (withNonce, flag) => {
        const s = document.createElement("script");
        if (withNonce) s.nonce = nonce;
        s.textContent = "window." + flag + " = true;";
        document.head.appendChild(s);
        return window[flag] === true;
      };
      return { nonce: nonce.length > 0, plain: run(false, "__e2ePlain"), nonced: run(true, "__e2eNonced") };
    })()`);
    assert.deepEqual(result, { nonce: true, plain: false, nonced: true });
  });

  test("fetches reach loopback but not other origins", async () => {
    const { ws } = running;
    const loopback = await ws.evaluate(`fetch("http://127.0.0.1:${serverPort}/").then((r) => r.text())`);
    assert.equal(loopback, "loopback ok");
    const blocked = await ws.evaluate(`new Promise((resolve) => {
      const seen = [];
      document.addEventListener("securitypolicyviolation", (e) => seen.push(e.violatedDirective + " " + e.blockedURI));
      Promise.allSettled([fetch("https://blocked.example/data.json"), fetch("http://192.0.2.1/")])
        .then((r) => setTimeout(() => resolve({ states: r.map((x) => x.status), seen }), 100));
    })`);
    assert.deepEqual(blocked.states, ["rejected", "rejected"]);
    assert.ok(blocked.seen.some((s) => s.startsWith("connect-src https://blocked.example")), JSON.stringify(blocked.seen));
    assert.ok(blocked.seen.some((s) => s.startsWith("connect-src http://192.0.2.1")), JSON.stringify(blocked.seen));
  });

  test("a page framed from another origin cannot reach the bridge", async () => {
    const { ws } = running;
    const seen = await ws.evaluate(`new Promise((resolve) => {
      const nonce = document.querySelector("[nonce]")?.nonce || "";
      window.addEventListener("message", (e) => resolve(e.data), { once: true });
      const f = document.createElement("iframe");
      f.setAttribute("sandbox", "allow-scripts");
      f.srcdoc = '<script nonce="' + nonce + '">' +
        'let parentShell; try { parentShell = typeof parent.__vantrelShell; } catch (e) { parentShell = e.name; }' +
        'parent.postMessage({ origin: String(origin), qt: typeof window.qt, shell: typeof window.__vantrelShell, parentShell }, "*");' +
        '<\\/script>';
      document.body.appendChild(f);
    })`);
    assert.deepEqual(seen, { origin: "null", qt: "undefined", shell: "undefined", parentShell: "SecurityError" });
  });

  test("the workspace page never navigates to another origin", async () => {
    const { ws } = running;
    await ws.evaluate(`window.__e2eStays = true; location.href = "http://127.0.0.1:${serverPort}/elsewhere"; true`);
    await sleep(1000);
    assert.equal(await ws.evaluate("window.__e2eStays === true && location.origin"), "vantrel://app");
    assert.deepEqual(await invoke("installed_app_version"), { ok: true, value: "0.1.75" });
  });
});
