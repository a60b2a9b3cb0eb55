// The workspace's browser panel in the real program: addresses typed in the panel show their
// page over the panel's host rectangle, tabs switch, every workspace overlay hides the views,
// the views follow the layout, a page's download goes from the downloads page through the
// guard into quarantine and out to a chosen folder, and the shield's counts appear in the
// site-information popover.
//
// The fixture site is served over TLS on 127.0.0.1 with a certificate made here. The tab views
// ignore certificate errors (test only); the guard's own HTTP client trusts only the system
// bundle and scans with the system's ClamAV database, so, as in the guard's own test, the
// program runs in a private mount namespace where the test's certificate and a one-signature
// database stand in for them. Where mount namespaces are not allowed, the download test skips.
// Set VANTREL_E2E_SHOTS to a folder to keep pictures of the workspace in each state.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { useWorkspace, environmentFor, sleep, waitUntil } from "./lib/app.mjs";
import { canMountOver, runIsolated } from "./lib/isolate.mjs";
import { STRINGS } from "../../web/src/browser/strings.js";
import { createStrings } from "../../web/src/shell/i18n.js";

const CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";
const CLAMAV_DB = "/var/lib/clamav";
const canIsolate = fs.existsSync(CLAMAV_DB) && fs.existsSync("/usr/bin/clamscan") && canMountOver(CA_BUNDLE);

const png = Buffer.concat([Buffer.from("89504e470d0a1a0a", "hex"), crypto.randomBytes(2048)]);
const TRACKER = "ads.doubleclick.net";

function pageHtml(title, port, body = "") {
  return `<!doctype html><meta charset="utf-8"><title>${title}</title>
<script src="https://${TRACKER}:${port}/pixel.js"></script>
<body style="margin:0;background:#f4d35e;font:24px sans-serif"><h1>${title}</h1>${body}</body>`;
}

function serve(req, res) {
  const port = req.socket.localPort;
  const url = new URL(req.url, "https://x");
  if (url.pathname === "/files/panel-photo.png") {
    res.writeHead(200, { "content-type": "image/png", "content-disposition": "attachment; filename=panel-photo.png", "content-length": png.length });
    res.end(png);
  } else if (url.pathname.endsWith(".js")) {
    res.writeHead(200, { "content-type": "text/javascript" });
    res.end("void 0;");
  } else {
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    res.end(pageHtml(`Fixture ${url.pathname.slice(1) || "home"}`, port, `<a id="dl" href="/files/panel-photo.png">photo</a>`));
  }
}

describe("browser panel", () => {
  let server, base, work, restoreBinary;
  const shots = process.env.VANTREL_E2E_SHOTS;

  before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-panel-e2e-"));
    const key = path.join(work, "key.pem");
    const cert = path.join(work, "cert.pem");
    execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
      "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"], { stdio: "ignore" });
    server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, serve);
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    base = `https://127.0.0.1:${server.address().port}`;
    if (canIsolate) {
      const db = path.join(work, "clamav-db");
      fs.mkdirSync(db);
      fs.writeFileSync(path.join(db, "e2e.hdb"), `${crypto.createHash("sha256").update("nothing here").digest("hex")}:12:Vantrel.Panel.Signature\n`);
      restoreBinary = runIsolated(work, [[CA_BUNDLE, cert], [CLAMAV_DB, db]]);
    }
  });
  const running = useWorkspace(() => {
    const flags = environmentFor(work, 0).QTWEBENGINE_CHROMIUM_FLAGS;
    return { extraEnv: { QTWEBENGINE_CHROMIUM_FLAGS: `${flags} --ignore-certificate-errors --host-resolver-rules="MAP *.doubleclick.net 127.0.0.1"` } };
  });
  before(async () => {
    const { ws } = running;
    await ws.send("Page.enable");
    await ws.evaluate("window.CV.openBrowser(); true");
    await waitUntil(() => ws.evaluate("Boolean(document.getElementById('browserNativeHost'))"), { what: "the browser panel" });
  });

  after(() => {
    restoreBinary?.();
    server?.close();
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  const js = (expression) => running.ws.evaluate(expression);
  const hostRect = () => js(`(() => { const r = document.getElementById("browserNativeHost").getBoundingClientRect();
    return [Math.round(r.width), Math.round(r.height)]; })()`);
  const tabPages = new Map();
  const tabPage = async (url) => {
    if (!tabPages.has(url)) tabPages.set(url, await running.app.page((u) => u === url));
    return tabPages.get(url);
  };
  const viewOf = async (url) => (await tabPage(url)).evaluate("[innerWidth, innerHeight, document.visibilityState]");
  const waitView = (url, expected, what) => waitUntil(async () => {
    const state = await viewOf(url);
    return expected.every((v, i) => v === undefined || v === state[i]) && state;
  }, { what: `${what}: ${url} ${JSON.stringify(expected)}` });
  const shoot = async (name) => {
    if (!shots) return;
    fs.mkdirSync(shots, { recursive: true });
    const { data } = await running.ws.send("Page.captureScreenshot", { format: "png" });
    fs.writeFileSync(path.join(shots, `${name}.png`), Buffer.from(data, "base64"));
  };

  /** Types an address into the panel's field and presses Enter, as a user would. */
  async function typeAddress(text) {
    const { ws } = running;
    await js(`(() => { const a = document.getElementById("browserAddress"); a.focus(); a.select(); return true; })()`);
    await ws.send("Input.insertText", { text });
    await ws.send("Input.dispatchKeyEvent", { type: "keyDown", key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, text: "\r" });
    await ws.send("Input.dispatchKeyEvent", { type: "keyUp", key: "Enter", code: "Enter", windowsVirtualKeyCode: 13 });
  }

  test("a typed address shows its page over the panel's host rectangle", async () => {
    const url = `${base}/one`;
    await typeAddress(url);
    const [w, h] = await hostRect();
    await waitView(url, [w, h, "visible"], "the first page at the host's size");
    await waitUntil(() => js(`["127.0.0.1 loaded.", "127.0.0.1 chargé."].includes(document.getElementById("browserStatus").textContent)`), { what: "the loaded status" });
    await waitUntil(() => js(`document.querySelector(".browser-tab.active .browser-tab-title").textContent === "Fixture one"`), { what: "the tab title" });
    assert.equal(await js(`document.getElementById("browserAddress").value`), url);
    await shoot("1-first-page");
  });

  test("a second tab shows its own page and switching tabs swaps the views", async () => {
    const first = `${base}/one`;
    const second = `${base}/two`;
    await js(`document.querySelector(".browser-new-tab").click(); true`);
    await typeAddress(second);
    await waitView(second, [undefined, undefined, "visible"], "the second page");
    await waitView(first, [undefined, undefined, "hidden"], "the first page behind it");
    assert.equal(await js(`document.querySelectorAll(".browser-tab").length`), 2);
    await js(`document.querySelector(".browser-tab:not(.active)").click(); true`);
    await waitView(first, [undefined, undefined, "visible"], "the first page again");
    await waitView(second, [undefined, undefined, "hidden"], "the second page hidden");
    await shoot("2-two-tabs");
  });

  test("the palette, a modal and the tab menu hide the view; closing them brings it back", async () => {
    const url = `${base}/one`;
    const [w, h] = await hostRect();
    const openers = [
      ["palette", "window.CV.openPalette()", "window.CV.closePalette()"],
      ["modal", `window.CV.showModal("A workspace dialog")`, "window.CV.closeModal()"],
      ["tab menu", `document.querySelector(".browser-tab.active").dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, clientX: 60, clientY: 60 }))`,
        `document.body.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true }))`],
    ];
    for (const [name, open, close] of openers) {
      await js(`${open}; true`);
      await waitView(url, [undefined, undefined, "hidden"], `hidden under the ${name}`);
      await shoot(`3-${name.replace(" ", "-")}-open`);
      await js(`${close}; true`);
      await waitView(url, [w, h, "visible"], `back after the ${name}`);
    }
    // Nested: the site popover and the palette; closing one keeps the view hidden.
    await js(`document.getElementById("browserSiteInfo").click(); window.CV.openPalette(); true`);
    await waitView(url, [undefined, undefined, "hidden"], "hidden under two overlays");
    await js(`window.CV.closePalette(); true`);
    await sleep(400);
    assert.equal((await viewOf(url))[2], "hidden");
    await js(`document.querySelector(".browser-site-pop .site-head button").click(); true`);
    await waitView(url, [w, h, "visible"], "back once both are closed");
  });

  test("the view follows the host when the window is resized and when the sidebar moves", async () => {
    const { ws } = running;
    const url = `${base}/one`;
    const before = await hostRect();
    await ws.send("Emulation.setDeviceMetricsOverride", { width: 900, height: 620, deviceScaleFactor: 1, mobile: false });
    try {
      await waitUntil(async () => (await hostRect())[0] !== before[0], { what: "the narrower layout" });
      const [w, h] = await hostRect();
      await waitView(url, [w, h, "visible"], "the view at the new size");
      await shoot("4-resized");
    } finally {
      await ws.send("Emulation.clearDeviceMetricsOverride");
    }
    const [w, h] = await hostRect();
    await waitView(url, [w, h, "visible"], "the view at the restored size");
    // A layout change inside the window: the sidebar comes back and is dragged wider.
    await js(`window.CV.collapseSidebar(false); document.documentElement.style.setProperty("--side-w", "320px"); true`);
    const [sw, sh] = await waitUntil(async () => { const r = await hostRect(); return r[0] < w && r; }, { what: "the host beside the sidebar" });
    await waitView(url, [sw, sh, "visible"], "the view beside the sidebar");
    await shoot("4-sidebar");
    await js(`document.documentElement.style.removeProperty("--side-w"); window.CV.collapseSidebar(true); true`);
    await waitView(url, [w, h, "visible"], "the view without the sidebar");
  });

  test("the site-information popover shows the shield's count for the tab", async () => {
    // The popover speaks the interface's language, whichever the program chose.
    const lang = await js(`window.CV.currentLang()`);
    const s = createStrings(STRINGS, () => lang);
    await js(`document.getElementById("browserSiteInfo").click(); true`);
    const text = await waitUntil(async () => {
      const value = await js(`document.querySelector(".browser-site-pop .site-shield-count")?.textContent || ""`);
      const n = Number(value.match(/\d+/)?.[0]);
      return n > 0 && value === s("shieldBlocked", { n }) && value;
    }, { what: "a blocked request counted" });
    assert.ok(text);
    assert.ok((await js(`[...document.querySelectorAll(".browser-site-pop .chip")].map((c) => c.textContent)`)).includes(TRACKER));
    assert.equal(await js(`document.querySelector(".browser-site-pop .site-head strong").textContent`), s("connSecure"));
    await shoot("5-site-information");
    await js(`document.querySelector(".browser-site-pop .site-head button").click(); true`);
  });

  test("a page's download is listed, started into quarantine, scanned and released",
    { skip: !canIsolate && "needs a mount namespace" }, async () => {
      const url = `${base}/one`;
      const page = await tabPage(url);
      await page.send("Runtime.evaluate", { expression: `document.querySelector("#dl").click()`, userGesture: true });
      // The refused download is said at once, with a way to the downloads page and a badge on its button;
      // the file's address never becomes the tab's address or a history entry.
      await waitUntil(() => js(`document.getElementById("browserStatus").textContent === "Download blocked: panel-photo.png — open downloads"`), { what: "the refused download's notice" });
      assert.equal(await js(`document.querySelector('[data-action="downloads"] .browser-badge')?.textContent`), "1");
      await sleep(500);
      const tab = await js(`(() => { const l = window.CV.browserPanel().state.list; const t = l.tabs.find((x) => x.id === l.activeId); return { url: t.url, history: t.history.map((e) => e.url || e.type) }; })()`);
      assert.equal(tab.url, url);
      assert.ok(!tab.history.some((u) => u.includes("panel-photo")), JSON.stringify(tab.history));
      assert.equal(await js(`document.getElementById("browserAddress").value`), url);
      await shoot("6-download-notice");
      await js(`document.querySelector(".browser-status-action").click(); true`);
      await waitUntil(() => js(`document.querySelector(".downloads-row .downloads-name")?.textContent === "panel-photo.png"`), { what: "the refused download's row, named as the guard names the file" });
      await waitView(url, [undefined, undefined, "hidden"], "the web view hidden on the downloads page");
      assert.equal(await js(`document.querySelector(".downloads-row .downloads-label").textContent`), "Ready");
      assert.equal(await js(`document.querySelector('[data-action="downloads"] .browser-badge')`), null, "seen: no badge");
      // The scanner's state, as the program finds it (here the test's one-signature database, no daemon).
      await waitUntil(() => js(`document.querySelector(".downloads-scanner-summary")?.textContent.startsWith("ClamAV found · signatures present")`), { what: "the scanner's state" });
      await shoot("6-download-listed");
      await js(`[...document.querySelectorAll(".downloads-row button")].find((b) => b.textContent === "Start").click(); true`);
      await waitUntil(() => js(`document.querySelector(".downloads-row .downloads-label")?.textContent === "In quarantine"`), { what: "the row in quarantine" });
      assert.equal(await js(`document.querySelector(".downloads-row .downloads-icon").textContent`), "?", "not scanned yet: no ✓");
      await shoot("7-download-quarantined");
      const button = (text) => `[...document.querySelectorAll(".downloads-row button")].find((b) => b.textContent === ${JSON.stringify(text)})`;
      assert.equal(await js(`${button("Release…")}.disabled`), true);
      await js(`${button("Scan")}.click(); true`);
      await waitUntil(() => js(`${button("Release…")}?.disabled === false`), { what: "a clean scan" });
      assert.equal(await js(`document.querySelector(".downloads-row .downloads-icon").textContent`), "✓");
      const chosen = fs.mkdtempSync(path.join(work, "chosen-"));
      await js(`${button("Release…")}.click(); true`);
      // No folder chooser can be shown on this display: a prompt filled with the Downloads folder.
      await waitUntil(() => js(`!document.getElementById("modal").classList.contains("hidden")`), { what: "the folder prompt" });
      assert.match(await js(`document.querySelector("#modal input").value`), /Downloads$/);
      await js(`(() => { const i = document.querySelector("#modal input"); i.value = ${JSON.stringify(chosen)};
        [...document.querySelectorAll("#modal button")].find((b) => b.textContent === "OK").click(); return true; })()`);
      await waitUntil(() => fs.existsSync(path.join(chosen, "panel-photo.png")), { what: "the released file" });
      assert.deepEqual(fs.readFileSync(path.join(chosen, "panel-photo.png")), png);
      await waitUntil(() => js(`document.querySelector(".downloads-row .downloads-label")?.textContent === "Released"`), { what: "the released row" });
      assert.equal(await js(`document.querySelector(".downloads-row .downloads-line").textContent`), `Released to ${path.join(chosen, "panel-photo.png")}`);
      assert.deepEqual(await js(`[...document.querySelectorAll(".downloads-row button")].map((b) => b.textContent)`), ["Open folder", "Remove"]);
      await shoot("8-download-released");
    });

  test("copying the link writes the clipboard from the workspace page", async () => {
    const url = `${base}/copy`;
    await typeAddress(url);
    await waitView(url, [undefined, undefined, "visible"], "the page shown");
    // Every text the status line takes is recorded: the answer may be replaced (by a late load
    // state, or when it expires) before a poll would see it.
    await js(`(() => { const el = document.getElementById("browserStatus"); window.__statusSeen = [];
      new MutationObserver(() => window.__statusSeen.push(el.textContent)).observe(el, { childList: true, characterData: true, subtree: true });
      return true; })()`);
    await js(`document.querySelector('.browser-action[data-action="copy"]').click(); true`);
    const status = await waitUntil(async () => (await js("window.__statusSeen")).find((t) => /^(Lien copié\.|Link copied\.|Copie impossible\.|Could not copy\.)$/.test(t)), { what: "the copy's answer" });
    assert.ok(["Lien copié.", "Link copied."].includes(status), status);
  });

  test("browser keys: Ctrl+T opens a tab with the address field focused, Ctrl+W closes it; an open internal page is switched to", async () => {
    const { ws } = running;
    const count = () => js("window.CV.browserPanel().state.list.tabs.length");
    const press = async (key, code, vk, modifiers) => {
      await ws.send("Input.dispatchKeyEvent", { type: "rawKeyDown", key, code, windowsVirtualKeyCode: vk, modifiers });
      await ws.send("Input.dispatchKeyEvent", { type: "keyUp", key, code, windowsVirtualKeyCode: vk, modifiers });
    };
    await js(`document.getElementById("browserAddress").blur(); true`);
    const before = await count();
    await press("t", "KeyT", 84, 2);
    await waitUntil(async () => (await count()) === before + 1, { what: "a new tab from Ctrl+T" });
    assert.equal(await js(`document.activeElement?.id`), "browserAddress");
    await shoot("9-new-tab");
    await press("w", "KeyW", 87, 2);
    await waitUntil(async () => (await count()) === before, { what: "the tab closed by Ctrl+W" });
    await js(`window.CV.browserPanel().runToolbarAction("history"); true`);
    const withHistory = await count();
    await js(`window.CV.browserPanel().activate(window.CV.browserPanel().state.list.tabs[0].id); window.CV.browserPanel().runToolbarAction("history"); true`);
    assert.equal(await count(), withHistory, "the history page already open is switched to");
    assert.equal(await js(`(() => { const l = window.CV.browserPanel().state.list; return l.tabs.find((t) => t.id === l.activeId).type; })()`), "history");
  });
});
