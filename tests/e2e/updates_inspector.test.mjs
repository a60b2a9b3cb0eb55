// The update notice and the workspace inspector in the real program.
//
// The stand-in vendor answers over TLS on loopback. The workspace's requests reach it through
// the engine's test flags; the native update download uses the program's own HTTP client, which
// resolves names through the system and trusts only the system bundle, so the program runs in a
// private mount namespace where the vendor's name points at loopback and the test certificate
// stands in for the bundle. Where mount namespaces are not allowed, the download tests skip.
import assert from "node:assert/strict";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { startFakeVendor } from "../../web/test/support/fake-vendor.mjs";
import { dockLayout } from "../../web/src/bridge/inspector/geometry.js";
import { useWorkspace, sleep, waitUntil } from "./lib/app.mjs";
import { canMountOver, runIsolated } from "./lib/isolate.mjs";
import { startVendorFront, vendorEnv, VENDOR_HOST } from "./lib/vendor-front.mjs";

const CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";
const HOSTS = "/etc/hosts";
const canIsolate = canMountOver(CA_BUNDLE) && canMountOver(HOSTS);

const INSTALLER = "Vantrel_0.1.76_x64-setup.exe";
const installerBytes = Buffer.concat([Buffer.from("MZ"), crypto.randomBytes(300 * 1024)]);
const installerSha = crypto.createHash("sha256").update(installerBytes).digest("hex");
const FIXTURE = `<!doctype html><meta charset="utf-8"><title>Fixture</title><body style="margin:0;background:#8ecae6"><h1>Fixture</h1></body>`;

describe("update notice and workspace inspector", () => {
  let vendor, front, work;
  let restoreBinary = () => {};

  before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-updates-e2e-"));
    vendor = await startFakeVendor({ allowOrigins: ["vantrel://app"] });
    vendor.state.installer = installerBytes;
    // The front also serves a plain page for a browser tab.
    front = await startVendorFront(vendor, {
      handle: (req, res) => {
        if (req.url !== "/fixture") return vendor.handle(req, res);
        res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
        res.end(FIXTURE);
      },
    });
    vendor.state.manifest = { latestVersion: "0.1.76", url: `https://${VENDOR_HOST}:${front.port}/downloads/${INSTALLER}`, sha256: "0".repeat(64) };
    if (canIsolate) {
      const hosts = path.join(work, "hosts");
      fs.writeFileSync(hosts, `127.0.0.1 localhost\n127.0.0.1 ${VENDOR_HOST}\n`);
      restoreBinary = runIsolated(work, [[HOSTS, hosts], [CA_BUNDLE, front.cert]]);
    }
  });
  const running = useWorkspace(() => ({ extraEnv: vendorEnv(front) }));

  after(async () => {
    restoreBinary();
    front?.close();
    await vendor?.close();
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  const js = (expression) => running.ws.evaluate(expression);
  const updatesFolder = () => path.join(running.app.home, ".corvella-browser", "updates");
  const panelState = () => js(`(() => { const p = document.getElementById("desktopUpdatePanel");
    return p && { state: p.dataset.state, message: p.querySelector(".desktop-update-message").textContent,
      percent: p.querySelector(".desktop-update-percent").textContent, bytes: p.querySelector(".desktop-update-bytes").textContent }; })()`);

  // A real click at the centre of an element of the workspace.
  async function click(selector) {
    const [x, y] = await waitUntil(() => js(`(() => { const el = document.querySelector(${JSON.stringify(selector)});
      if (!el) return null; const r = el.getBoundingClientRect(); return r.width ? [r.left + r.width / 2, r.top + r.height / 2] : null; })()`), { what: selector });
    for (const type of ["mousePressed", "mouseReleased"]) await running.ws.send("Input.dispatchMouseEvent", { type, x, y, button: "left", clickCount: 1 });
  }
  async function key(name, code) {
    for (const type of ["keyDown", "keyUp"]) await running.ws.send("Input.dispatchKeyEvent", { type, key: name, code: name, windowsVirtualKeyCode: code });
  }

  test("a newer manifest shows one button and one notice, however often the check runs", async () => {
    await waitUntil(() => js(`Boolean(document.getElementById("desktopUpdateBtn"))`), { what: "the update button" });
    assert.equal(await js("window.CV_DESKTOP.checkForUpdate()"), "newer");
    assert.deepEqual(await js(`[document.querySelectorAll("#desktopUpdateBtn").length, document.querySelectorAll("#desktopUpdateNotice").length,
      document.getElementById("desktopUpdateBtn").textContent, document.querySelector("#desktopUpdateNotice strong").textContent]`),
    [1, 1, "Update 0.1.76", "Update available"]);
    const fetched = vendor.state.requests.filter((r) => r.path === "/vantrel-update.json");
    assert.ok(fetched.length >= 2);
    assert.ok(fetched.every((r) => /^\?cb=\d+$/.test(r.search)));
  });

  test("a wrong digest ends in the error state with nothing left in the updates folder", { skip: !canIsolate && "mount namespaces are not allowed here" }, async () => {
    await click("#desktopUpdateNotice .btn");
    await waitUntil(async () => (await panelState())?.state === "error", { what: "the error state", timeoutMs: 60000 });
    assert.deepEqual(await panelState(), { state: "error", message: "Update checksum mismatch. The installer was not applied.", percent: "100%", bytes: "" });
    const left = fs.existsSync(updatesFolder()) ? fs.readdirSync(updatesFolder()) : [];
    assert.deepEqual(left, []);
    // The panel can be closed again.
    await click("#desktopUpdatePanel .desktop-update-later");
    await waitUntil(() => js(`!document.getElementById("desktopUpdatePanel")`), { what: "the panel to close" });
  });

  test("the right digest ends ready with the installer in the updates folder; restarting is refused here", { skip: !canIsolate && "mount namespaces are not allowed here" }, async () => {
    vendor.state.manifest = { ...vendor.state.manifest, sha256: installerSha };
    assert.equal(await js("window.CV_DESKTOP.checkForUpdate()"), "newer");
    await click("#desktopUpdateBtn");
    await waitUntil(async () => (await panelState())?.state === "ready", { what: "the ready state", timeoutMs: 60000 });
    assert.deepEqual(await panelState(), { state: "ready", message: "Update 0.1.76 downloaded and verified.", percent: "100%", bytes: "300 KB" });
    assert.deepEqual(fs.readdirSync(updatesFolder()), [INSTALLER]);
    assert.ok(fs.readFileSync(path.join(updatesFolder(), INSTALLER)).equals(installerBytes));
    await click("#desktopUpdatePanel .desktop-update-restart");
    await waitUntil(async () => (await panelState())?.state === "error", { what: "the refusal" });
    assert.equal((await panelState()).message, "Installing updates is not supported on this platform.");
    assert.equal(await js("window.CV_DESKTOP.invoke('installed_app_version')"), "0.1.75"); // still running
    await click("#desktopUpdatePanel .desktop-update-later");
  });

  test("F12 docks the inspector and the native tab view narrows by its width; F12 again gives it back", async () => {
    const { ws } = running;
    await js("document.getElementById('desktopUpdateNotice')?.remove(); window.CV.openBrowser(); true");
    await waitUntil(() => js("Boolean(document.getElementById('browserNativeHost'))"), { what: "the browser panel" });
    const url = `https://127.0.0.1:${front.port}/fixture`;
    await js(`(() => { const a = document.getElementById("browserAddress"); a.focus(); a.select(); return true; })()`);
    await ws.send("Input.insertText", { text: url });
    await ws.send("Input.dispatchKeyEvent", { type: "keyDown", key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, text: "\r" });
    await ws.send("Input.dispatchKeyEvent", { type: "keyUp", key: "Enter", code: "Enter", windowsVirtualKeyCode: 13 });
    const tab = await running.app.page((u) => u === url);
    const view = () => tab.evaluate("[innerWidth, document.visibilityState]");
    const hostWidth = () => js(`Math.round(document.getElementById("browserNativeHost").getBoundingClientRect().width)`);
    const full = await waitUntil(async () => {
      const [w, shown] = await view();
      return shown === "visible" && w === (await hostWidth()) && w;
    }, { what: "the page at the host's width" });

    const windowWidth = await js("innerWidth");
    const { docked, width } = dockLayout(windowWidth, 0);
    assert.ok(docked, `a window of ${windowWidth} px docks`);
    await js("document.activeElement?.blur(); true");
    await key("F12", 123);
    await waitUntil(() => js(`Boolean(document.getElementById("elementInspectorPanel"))`), { what: "the inspector" });
    assert.equal(await js(`Math.round(document.getElementById("elementInspectorPanel").getBoundingClientRect().width)`), width);
    assert.equal(await js(`document.documentElement.classList.contains("element-inspector-docked")`), true);
    await waitUntil(async () => (await view())[0] === full - width, { what: `the view narrowed by ${width} px` });
    assert.equal((await view())[1], "visible");

    await key("F12", 123);
    await waitUntil(() => js(`!document.getElementById("elementInspectorPanel")`), { what: "the inspector to close" });
    await waitUntil(async () => (await view())[0] === full, { what: "the view at its full width again" });
    tab.close();
  });

  test("the console keeps the newest 300 lines, recorded whether or not it is open", async () => {
    await js("for (let i = 1; i <= 301; i += 1) console.log('e2e line ' + i); true");
    await key("F12", 123);
    await click('#elementInspectorPanel [data-tab="console"]');
    await waitUntil(() => js(`document.querySelector("#elementInspectorPanel .ei-count")?.textContent === "300/300"`), { what: "300 kept" });
    const texts = await js(`[...document.querySelectorAll("#elementInspectorPanel .ei-entry-text")].map((e) => e.textContent)`);
    assert.equal(texts.length, 300);
    assert.equal(texts[0], "e2e line 2");
    assert.equal(texts.at(-1), "e2e line 301");
    await sleep(100);
    await key("F12", 123);
  });
});
