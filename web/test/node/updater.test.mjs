// The update check, notice and panel against the stand-in vendor service over HTTP.
import { after, before, beforeEach, describe, test } from "node:test";
import assert from "node:assert/strict";
import { startFakeVendor, CANNED } from "../support/fake-vendor.mjs";
import { createFakeShell, createWindow } from "../support/harness.mjs";
import { createDesktopBridge } from "../../src/bridge/bridge.js";
import { installUpdater } from "../../src/bridge/install-updater.js";
import {
  digestFromChecksumList,
  formatBytes,
  manifestChecksumsUrl,
  manifestDigest,
  manifestDownloadUrl,
  manifestVersion,
  progressView,
} from "../../src/bridge/update-manifest.js";

const API = "https://vendor.test";
const A = "a".repeat(64);
const B = "b".repeat(64);
const C = "C".repeat(64);

describe("manifest reading", () => {
  const cases = [
    // name, manifest, address, digest
    ["published form: top-level members", { latestVersion: "0.1.76", url: "https://vendor.test/downloads/a.exe", downloadUrl: "https://vendor.test/downloads/b.exe", sha256: A },
      "https://vendor.test/downloads/b.exe", A],
    ["windows package first", { windows: { url: "/downloads/w.exe", sha256: B }, platforms: { "windows-x86_64": { url: "/downloads/p.exe", sha256: A } }, url: "/downloads/m.exe", sha256: C },
      "https://vendor.test/downloads/w.exe", B],
    ["platform package next", { platforms: { "windows-x86_64": { downloadUrl: "/downloads/p.exe", setupSha256: ` ${A} ` } }, url: "/downloads/m.exe" },
      "https://vendor.test/downloads/p.exe", A],
    ["package without address falls back to the manifest's", { windows: { sha256Setup: B }, downloadUrl: "https://vendor.test/downloads/m.exe", sha256: A },
      "https://vendor.test/downloads/m.exe", B],
    ["package without digest falls back to the manifest's", { windows: { url: "/downloads/w.exe" }, setupSha256: C },
      "https://vendor.test/downloads/w.exe", C],
    ["relative address resolved against the API origin", { url: "downloads/x.exe" }, "https://vendor.test/downloads/x.exe", ""],
    ["no address, no digest", { latestVersion: "0.1.76" }, "", ""],
    ["not an object", "0.1.76", "", ""],
  ];
  for (const [name, manifest, address, digest] of cases) {
    test(name, () => {
      assert.equal(manifestDownloadUrl(manifest, API), address);
      assert.equal(manifestDigest(manifest), digest);
    });
  }

  test("versions: only d.d.d; `version` stands in when `latestVersion` is absent", () => {
    const table = [
      [{ latestVersion: "0.1.76" }, "0.1.76"],
      [{ version: "0.1.77" }, "0.1.77"],
      [{ latestVersion: "0.1.76", version: "9.9.9" }, "0.1.76"],
      [{ latestVersion: "0.1.76-beta", version: "0.1.77" }, ""],
      [{ latestVersion: "<img src=x onerror=alert(1)>" }, ""],
      [{ latestVersion: "1.2" }, ""],
      [{ latestVersion: 176 }, ""],
      [{}, ""],
      [null, ""],
    ];
    for (const [manifest, expected] of table) assert.equal(manifestVersion(manifest), expected, JSON.stringify(manifest));
  });

  test("checksum list: the first line naming the file as a whole token", () => {
    const name = "Vantrel_0.1.76_x64-setup.exe";
    const table = [
      ["sha256sum form", `${A}  ${name}\n`, A],
      ["binary marker and folder", `${B} *dist/${name}`, B],
      ["upper case kept as given", `SHA256 (${name}) = ${C}`, C],
      ["longer names are other files", `${A}  old-${name}\n${B}  ${name}.sig\n${C}  ${name}`, C],
      ["first matching line wins", `${A}  ${name}\n${B}  ${name}`, A],
      ["line without a digest", `${name}  pending`, ""],
      ["Windows line ends", `${B}  other.exe\r\n${A}  ${name}\r\n`, A],
      ["not listed", `${A}  other.exe`, ""],
    ];
    for (const [what, text, expected] of table) assert.equal(digestFromChecksumList(text, name), expected, what);
    assert.equal(manifestChecksumsUrl({ checksumsUrl: "/downloads/SHA256SUMS" }, API), "https://vendor.test/downloads/SHA256SUMS");
  });

  test("byte counts", () => {
    assert.deepEqual([0, 1023, 1024, 1536, 1048575, 1048576, 5 * 1048576 + 1].map(formatBytes),
      ["0 B", "1023 B", "1 KB", "2 KB", "1024 KB", "1.0 MB", "5.0 MB"]);
  });

  test("progress records: the percent clamped and rounded, the message or a default, the bytes so far of the whole", () => {
    assert.deepEqual(progressView({ status: "downloading", percent: 140, downloaded: 2048, total: 4096 }, "D"),
      { state: "downloading", percent: 100, percentText: "100%", message: "D", bytes: "2 KB / 4 KB" });
    assert.deepEqual(progressView({ percent: -3, message: "M", downloaded: 10, total: null, bytes: 20 }, "D"),
      { state: "downloading", percent: 0, percentText: "0%", message: "M", bytes: "10 B / 20 B" });
    assert.deepEqual(progressView({ state: "ready", percent: 33.6 }, "D"), { state: "ready", percent: 33.6, percentText: "34%", message: "D", bytes: "" });
  });
});

describe("update check and flow", () => {
  let vendor;
  before(async () => {
    vendor = await startFakeVendor();
  });
  after(() => vendor.close());
  beforeEach(() => {
    Object.assign(vendor.state, { manifest: CANNED.manifest, manifestStatus: 200, checksums: null });
  });

  // A workspace document with the top bar, the bridge over a fake shell, and the updater.
  function setup(replies = {}, { desktop = true, version = "0.1.75" } = {}) {
    const shell = desktop ? createFakeShell({ installed_app_version: version, ...replies }) : null;
    const requests = [];
    const fetch = (input, init) => {
      requests.push({ url: String(input), init });
      return globalThis.fetch(input, init);
    };
    const win = createWindow({ url: "vantrel://app/app.html", shell, fetch });
    win.document.body.innerHTML = '<div id="app"><header id="topbar"><button id="search"></button><button id="aiToggle"></button></header></div>';
    const warnings = [];
    const errors = [];
    win.console.warn = (...args) => warnings.push(args);
    win.console.error = (...args) => errors.push(args.join(" "));
    const bridge = createDesktopBridge(win, { apiOrigin: vendor.origin, fallbackVersion: "0.1.75" });
    const updater = installUpdater(win, bridge, { autoCheck: false });
    const $ = (id) => win.document.getElementById(id);
    const panelText = () => {
      const p = $("desktopUpdatePanel");
      if (!p) return null;
      return {
        state: p.dataset.state,
        message: p.querySelector(".desktop-update-message").textContent,
        percent: p.querySelector(".desktop-update-percent").textContent,
        bytes: p.querySelector(".desktop-update-bytes").textContent,
        laterHidden: p.querySelector(".desktop-update-later").classList.contains("hidden"),
        restartHidden: p.querySelector(".desktop-update-restart").classList.contains("hidden"),
      };
    };
    return { win, shell, bridge, updater, $, warnings, errors, requests, panelText };
  }

  const manifestFetches = (requests) => requests.filter((r) => r.url.includes("/vantrel-update.json"));

  // A check (run twice) that finds 0.1.100.
  const newer = async () => {
    const w = setup();
    vendor.state.manifest = { latestVersion: "0.1.100", url: "/downloads/Vantrel_0.1.100_x64-setup.exe", sha256: A };
    assert.equal(await w.bridge.checkForUpdate(), "newer");
    assert.equal(await w.bridge.checkForUpdate(), "newer");
    return w;
  };

  test("a newer version gets one button before the assistant's and one notice, however often the check runs", async () => {
    const w = await newer();
    const buttons = w.win.document.querySelectorAll("#desktopUpdateBtn");
    assert.equal(buttons.length, 1);
    assert.equal(buttons[0].textContent, "Update 0.1.100");
    assert.equal(buttons[0].className, "mini desktop-update-btn available");
    assert.equal(buttons[0].nextElementSibling.id, "aiToggle");
    const notices = w.win.document.querySelectorAll("#desktopUpdateNotice");
    assert.equal(notices.length, 1);
    assert.equal(notices[0].getAttribute("role"), "status");
    assert.match(notices[0].textContent, /Update available.*Vantrel 0\.1\.100/);
  });

  test("each manifest fetch is stamped and bypasses the cache", async () => {
    const w = await newer();
    const fetches = manifestFetches(w.requests);
    assert.ok(fetches.length >= 2);
    for (const f of fetches) {
      assert.match(new URL(f.url).searchParams.get("cb"), /^\d+$/);
      assert.equal(f.init.cache, "no-store");
    }
  });

  test("the notice's close button removes the notice only", async () => {
    const w = await newer();
    w.$("desktopUpdateNotice").querySelector(".desktop-update-close").click();
    assert.equal(w.$("desktopUpdateNotice"), null);
    assert.ok(w.$("desktopUpdateBtn"));
  });

  test("current and failed checks show neither button nor notice; only a failure warns", async () => {
    const table = [
      ["equal version", { latestVersion: "0.1.75" }, 200, "current"],
      ["older version", { latestVersion: "0.1.9" }, 200, "current"],
      ["not found", { error: "x" }, 404, "failed"],
      ["server error", CANNED.manifest, 500, "failed"],
      ["not JSON", "<html>", 200, "failed"],
      ["malformed version", { latestVersion: "0.2.0-rc1", version: "0.2.0" }, 200, "failed"],
      ["markup as version", { latestVersion: "<b>9.9.9</b>" }, 200, "failed"],
    ];
    for (const [name, manifest, status, outcome] of table) {
      const fresh = setup();
      Object.assign(vendor.state, { manifest, manifestStatus: status });
      assert.equal(await fresh.bridge.checkForUpdate(), outcome, name);
      assert.equal(fresh.$("desktopUpdateBtn"), null, name);
      assert.equal(fresh.$("desktopUpdateNotice"), null, name);
      const warned = fresh.warnings.filter((a) => a[0] === "Vantrel update check failed");
      assert.equal(warned.length, outcome === "failed" ? 1 : 0, name);
    }
  });

  test("no check outside the shell, nor with an unreadable installed version", async () => {
    const web = setup({}, { desktop: false });
    assert.equal(await web.bridge.checkForUpdate(), "failed");
    const bad = setup({}, { version: "0.1" });
    assert.equal(await bad.bridge.checkForUpdate(), "failed");
    assert.deepEqual([...manifestFetches(web.requests), ...manifestFetches(bad.requests)], []);
  });

  // An update to 0.1.76 whose digest is in the checksum list, started and held by the native
  // download until `finish` answers it; restarting into it is refused natively.
  const UPDATE = "Vantrel_0.1.76_x64-setup.exe";
  const downloading = async () => {
    vendor.state.manifest = { latestVersion: "0.1.76", url: `/downloads/${UPDATE}`, checksumsUrl: "/downloads/SHA256SUMS" };
    vendor.state.checksums = `${B}  old-${UPDATE}\n${A}  ${UPDATE}\n`;
    let finish;
    const w = setup({
      download_official_update: () => new Promise((resolve) => { finish = resolve; }),
      restart_into_update: new Error("Installing updates is not supported on this system."),
    });
    assert.equal(await w.bridge.checkForUpdate(), "newer");
    const started = w.updater.start();
    await waitFor(() => w.shell.invokes.some((i) => i.command === "download_official_update"));
    return { w, started, finish: (reply) => finish(reply) };
  };
  const DONE = { installer_path: "/data/updates/x.exe", version: "0.1.76", bytes: 4096 };

  test("the download is asked for with the digest the checksum list gives the file", async () => {
    const { w } = await downloading();
    assert.deepEqual(w.shell.invokes.at(-1), {
      command: "download_official_update",
      args: { downloadUrl: `${vendor.origin}/downloads/${UPDATE}`, latestVersion: "0.1.76", expectedSha256: A },
    });
    assert.match(new URL(w.requests.find((r) => r.url.includes("SHA256SUMS")).url).searchParams.get("cb"), /^\d+$/);
  });

  test("progress is drawn; meanwhile a second start is ignored and the panel cannot be closed", async () => {
    const { w } = await downloading();
    assert.equal(w.shell.listenerCount("native-update-progress"), 1);
    w.shell.emit("native-update-progress", { status: "downloading", percent: 50, message: "Downloading update.", downloaded: 2048, total: 4096 });
    assert.deepEqual(w.panelText(), { state: "downloading", message: "Downloading update.", percent: "50%", bytes: "2 KB / 4 KB", laterHidden: true, restartHidden: true });
    assert.equal(await w.updater.start(), false);
    assert.equal(w.updater.closePanel(), false);
    assert.equal(w.shell.invokes.filter((i) => i.command === "download_official_update").length, 1);
  });

  test("a finished download is ready to restart into, and stops listening for progress", async () => {
    const { w, started, finish } = await downloading();
    finish(DONE);
    assert.equal(await started, true);
    assert.equal(w.shell.listenerCount("native-update-progress"), 0);
    assert.deepEqual(w.panelText(), { state: "ready", message: "Update 0.1.76 downloaded and verified.", percent: "100%", bytes: "4 KB", laterHidden: false, restartHidden: false });
  });

  test("a refused restart shows the native message, can be tried again, and the panel closes", async () => {
    const { w, started, finish } = await downloading();
    finish(DONE);
    await started;
    w.$("desktopUpdatePanel").querySelector(".desktop-update-restart").click();
    await waitFor(() => w.panelText().state === "error");
    assert.deepEqual(w.shell.invokes.at(-1), { command: "restart_into_update", args: { installerPath: "/data/updates/x.exe" } });
    assert.equal(w.panelText().message, "Installing updates is not supported on this system.");
    assert.equal(w.$("desktopUpdatePanel").querySelector(".desktop-update-restart").disabled, false);
    assert.equal(w.updater.closePanel(), true);
    assert.equal(w.$("desktopUpdatePanel"), null);
  });

  test("failures end in the error state with the panel closable and the failure in the console", async () => {
    const cases = [
      ["no checksum anywhere", { latestVersion: "0.1.76", url: "/downloads/x.exe", checksumsUrl: "/downloads/SHA256SUMS" }, `${A}  y.exe`, {}, "Update checksum not found.", "manifest"],
      ["checksum list unreachable", { latestVersion: "0.1.76", url: "/downloads/x.exe", checksumsUrl: "/downloads/SHA256SUMS" }, null, {}, "The checksum list answered 404.", "manifest"],
      ["native refusal", { latestVersion: "0.1.76", url: "/downloads/x.exe", sha256: A }, null,
        { download_official_update: new Error("Update checksum mismatch. The installer was not applied.") }, "Update checksum mismatch. The installer was not applied.", "download"],
      ["no address", { latestVersion: "0.1.76", sha256: A }, null, {}, "The download address is missing from the manifest.", "manifest"],
    ];
    for (const [name, manifest, checksums, replies, message, stage] of cases) {
      Object.assign(vendor.state, { manifest, checksums });
      const w = setup(replies);
      assert.equal(await w.bridge.checkForUpdate(), "newer", name);
      assert.equal(await w.updater.start(), false, name);
      const panel = w.panelText();
      assert.equal(panel.state, "error", name);
      assert.equal(panel.message, message, name);
      assert.equal(panel.laterHidden, false, name);
      assert.ok(w.$("desktopUpdatePanel").classList.contains("is-error"), name);
      assert.equal(w.updater.state.downloading, false, name);
      assert.deepEqual(w.errors, [`Updater: ${message}`], name);
      assert.equal(w.shell.listenerCount("native-update-progress"), 0, name);
      assert.equal(w.shell.invokes.some((i) => i.command === "download_official_update"), stage === "download", name);
    }
  });

  test("with the workspace console installed, a failure is recorded there with its stage and address", async () => {
    vendor.state.manifest = { latestVersion: "0.1.76", url: "/downloads/x.exe", sha256: A };
    const shell = createFakeShell({ installed_app_version: "0.1.75", download_official_update: new Error("Update download failed with HTTP 404 Not Found.") });
    const win = createWindow({ url: "vantrel://app/app.html", shell, fetch: (input, init) => globalThis.fetch(input, init) });
    const printed = [];
    win.console.error = (...args) => printed.push(args);
    const entries = [];
    const bridge = createDesktopBridge(win, { apiOrigin: vendor.origin, fallbackVersion: "0.1.75" });
    const updater = installUpdater(win, bridge, { autoCheck: false, consoleEntry: (entry) => entries.push(entry) });
    assert.equal(await bridge.checkForUpdate(), "newer");
    assert.equal(await updater.start(), false);
    assert.deepEqual(printed, []);
    assert.equal(entries.length, 1);
    assert.deepEqual({ ...entries[0], stack: "" }, {
      type: "error", text: "Updater: Update download failed with HTTP 404 Not Found.", category: "updater",
      source: `${vendor.origin}/downloads/x.exe`, detail: "download", stack: "",
    });
  });

  test("French words, and the version drawn as text", async () => {
    vendor.state.manifest = { latestVersion: "0.1.76", url: "/downloads/x.exe", sha256: A };
    const w = setup();
    w.win.localStorage.setItem("cvInterfaceLanguage", "fr");
    assert.equal(await w.bridge.checkForUpdate(), "newer");
    assert.equal(w.$("desktopUpdateBtn").textContent, "Mettre à jour 0.1.76");
    const notice = w.$("desktopUpdateNotice");
    assert.equal(notice.querySelector("strong").textContent, "Mise à jour disponible");
    assert.equal(notice.querySelector(".btn").textContent, "Mettre à jour");
    assert.equal(notice.querySelector(".desktop-update-close").getAttribute("aria-label"), "Fermer");
    assert.equal(notice.querySelectorAll("*").length, 5);
  });
});

async function waitFor(fn, ms = 3000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (fn()) return;
    await new Promise((r) => setTimeout(r, 5));
  }
  throw new Error("timed out");
}
