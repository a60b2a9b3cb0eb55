// The download guard through the real program: assessment and policy, the plain-HTTP
// refusal, a quarantine download, managed downloads with progress, pause, resume and
// cancel, scanning with ClamAV and release into a chosen folder.
//
// Downloads need HTTPS, so the test serves files over TLS on 127.0.0.1 with a certificate
// made here. The program trusts only the system's certificate bundle and scans with the
// system's ClamAV database, so it runs in a private mount namespace where the test's
// certificate stands in for the bundle and a one-signature database made here stands in
// for the ClamAV database folder. Where mount namespaces are not allowed, those tests skip.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { useWorkspace, sleep, waitUntil, shellInvoke, ENGINE_FLAGS } from "./lib/app.mjs";
import { canMountOver, runIsolated } from "./lib/isolate.mjs";

const CA_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";
const CLAMAV_DB = "/var/lib/clamav";

const canIsolate = fs.existsSync(CLAMAV_DB) && fs.existsSync("/usr/bin/clamscan") && canMountOver(CA_BUNDLE);

const sha256 = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

// Files the server offers.
const pdf = Buffer.from("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n");
const png = Buffer.concat([Buffer.from("89504e470d0a1a0a", "hex"), crypto.randomBytes(3000)]);
const infected = Buffer.concat([Buffer.from("89504e470d0a1a0a", "hex"), Buffer.from("vantrel e2e payload\n")]);
const slow = crypto.randomBytes(2 * 1024 * 1024);

function serveFiles(req, res) {
  if (req.url === "/page") {
    res.writeHead(200, { "content-type": "text/html" });
    res.end(`<!doctype html><title>Downloads</title><a id="dl" href="/files/page-photo.png">photo</a>`);
    return;
  }
  if (req.url === "/files/page-photo.png") {
    res.writeHead(200, { "content-type": "image/png", "content-disposition": "attachment; filename=page-photo.png",
      "content-length": png.length });
    res.end(png);
    return;
  }
  const files = { "/files/report.pdf": pdf, "/files/holiday-photo.png": png, "/files/infected.png": infected };
  if (files[req.url]) {
    res.writeHead(200, { "content-length": files[req.url].length });
    res.end(files[req.url]);
    return;
  }
  if (req.url.startsWith("/files/slow")) {
    // 64 KiB every 40 ms: long enough to pause and cancel mid-way.
    res.writeHead(200, { "content-length": slow.length });
    let offset = 0;
    const timer = setInterval(() => {
      if (res.destroyed || offset >= slow.length) {
        clearInterval(timer);
        res.end();
        return;
      }
      res.write(slow.subarray(offset, offset + 65536));
      offset += 65536;
    }, 40);
    res.on("close", () => clearInterval(timer));
    return;
  }
  res.writeHead(404);
  res.end("missing");
}

describe("download guard", () => {
  let server;
  let base;
  let work;
  let restoreBinary;

  before(async () => {
    work = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-dl-e2e-"));
    if (canIsolate) {
      const key = path.join(work, "key.pem");
      const cert = path.join(work, "cert.pem");
      execFileSync("openssl", ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
        "-addext", "subjectAltName=IP:127.0.0.1"], { stdio: "ignore" });
      server = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) }, serveFiles);
      await new Promise((r) => server.listen(0, "127.0.0.1", r));
      base = `https://127.0.0.1:${server.address().port}`;

      const db = path.join(work, "clamav-db");
      fs.mkdirSync(db);
      fs.writeFileSync(path.join(db, "e2e.hdb"), `${sha256(infected)}:${infected.length}:Vantrel.E2E.Signature\n`);
      restoreBinary = runIsolated(work, [[CA_BUNDLE, cert], [CLAMAV_DB, db]]);
    }
  });
  // The tab's own engine has its own trust store: it is told to ignore certificate errors,
  // for this test only, so that the test page loads over the test's TLS server.
  const running = useWorkspace({ extraEnv: { QTWEBENGINE_CHROMIUM_FLAGS: `${ENGINE_FLAGS} --ignore-certificate-errors` }, ready: false });
  before(async () => {
    await running.ws.evaluate(`window.__dlEvents = [];
      window.__pageEvents = [];
      Promise.all([
        window.__vantrelShell.listen("browser-download-progress", (e) => window.__dlEvents.push(e.payload)),
        window.__vantrelShell.listen("download-blocked", (e) => window.__pageEvents.push(e.payload)),
        window.__vantrelShell.listen("browser-tab-load", (e) => window.__pageEvents.push({ load: e.payload })),
      ]).then(() => true)`);
  });

  after(() => {
    restoreBinary?.();
    server?.close();
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  const invoke = (command, args) => shellInvoke(running.ws, command, args);
  // Starts a command without waiting for its answer; collect() picks the answer up later.
  const start = (key, command, args) =>
    running.ws.evaluate(`(window.__pending ??= {})[${JSON.stringify(key)}] = window.__vantrelShell.invoke(${JSON.stringify(command)}, ${JSON.stringify(args)})
      .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error })); true`);
  const collect = (key) => running.ws.evaluate(`window.__pending[${JSON.stringify(key)}]`);
  const eventsOf = async (id) => (await running.ws.evaluate("window.__dlEvents")).filter((e) => e.id === id);

  test("assessment and the security profile", async () => {
    const a = await invoke("assess_download_url", { input: "https://example.com/files/Setup.EXE" });
    assert.deepEqual(a.value, {
      url: "https://example.com/files/Setup.EXE", file_name: "Setup.EXE", extension: "exe", status: "blocked",
      risk_score: 90, reasons: ["Executable or script extension .exe is blocked by default."], can_save_without_scan: false,
    });
    const profile = await invoke("security_profile", {});
    assert.equal(profile.value.max_download_bytes, 67108864);
    assert.equal(Object.keys(profile.value).length, 7);
  });

  test("plain HTTP is refused before any network access", async () => {
    const q = await invoke("quarantine_download", { input: "http://127.0.0.1:9/report.pdf" });
    assert.deepEqual(q, { ok: false, error: "Download blocked: Plain HTTP downloads are blocked. Use HTTPS. " +
      "Archive, macro, disk image, or document .pdf requires scan and review." });
    const m = await invoke("browser_start_managed_download", { id: "plain", input: "http://127.0.0.1:9/a.txt" });
    assert.equal(m.ok, false);
    assert.match(m.error, /^Download blocked: Plain HTTP downloads are blocked\. Use HTTPS\./);
    assert.deepEqual(await invoke("browser_control_managed_download", { id: "plain", action: "pause" }),
      { ok: false, error: "Active download unavailable." });
  });

  test("a quarantine download is fetched, hashed and scanned", { skip: !canIsolate && "needs a mount namespace" }, async () => {
    const q = await invoke("quarantine_download", { input: `${base}/files/report.pdf` });
    assert.equal(q.ok, true, q.error);
    assert.equal(q.value.sha256, sha256(pdf));
    assert.equal(q.value.bytes, pdf.length);
    assert.match(path.basename(q.value.quarantine_path), /^\d{13}-report\.pdf$/);
    assert.deepEqual(fs.readFileSync(q.value.quarantine_path), pdf);
    assert.equal(q.value.scan.status, "clean", q.value.scan.output);
    assert.equal(q.value.scan.scanner, "ClamAV");
    assert.equal(q.value.scan.inspection.detected_type, "pdf_document");
    assert.equal(q.value.released, false);
  });

  test("a managed download reports progress to quarantined, then scan and release copy it out",
    { skip: !canIsolate && "needs a mount namespace" }, async () => {
      const m = await invoke("browser_start_managed_download", { id: "row-1", input: `${base}/files/holiday-photo.png` });
      assert.equal(m.ok, true, m.error);
      assert.equal(m.value.state, "quarantined");
      assert.equal(m.value.progress, 100);
      assert.deepEqual(fs.readFileSync(m.value.path), png);
      const states = (await eventsOf("row-1")).map((e) => e.state);
      assert.equal(states[0], "starting");
      assert.ok(states.includes("downloading"));
      assert.equal(states.at(-1), "quarantined");

      const scan = await invoke("scan_local_file", { path: `  ${m.value.path}  ` });
      assert.equal(scan.value.status, "clean", scan.value.output);
      assert.equal(scan.value.exit_code, 0);

      const chosen = fs.mkdtempSync(path.join(work, "chosen-"));
      const r = await invoke("release_quarantined_file", { path: m.value.path, destinationDir: chosen });
      assert.equal(r.ok, true, r.error);
      assert.equal(r.value.released_path, path.join(chosen, "holiday-photo.png"));
      assert.equal(r.value.sha256, sha256(png));
      assert.deepEqual(fs.readFileSync(path.join(chosen, "holiday-photo.png")), png);
      assert.equal(fs.statSync(r.value.released_path).mode & 0o111, 0);

      assert.deepEqual(await invoke("release_quarantined_file", { path: m.value.path, destinationDir: chosen }),
        { ok: false, error: "Destination already has a file named holiday-photo.png." });
      const outside = path.join(work, "outside.png");
      fs.writeFileSync(outside, png);
      assert.deepEqual(await invoke("release_quarantined_file", { path: outside, destinationDir: chosen }),
        { ok: false, error: "Only files from the Corvella quarantine can be released." });
    });

  test("a signature match is refused with the scanner's words", { skip: !canIsolate && "needs a mount namespace" }, async () => {
    const m = await invoke("browser_start_managed_download", { id: "row-bad", input: `${base}/files/infected.png` });
    assert.equal(m.ok, true, m.error);
    const scan = await invoke("scan_local_file", { path: m.value.path });
    assert.equal(scan.value.status, "blocked_or_error");
    assert.equal(scan.value.exit_code, 1);
    assert.match(scan.value.output, /Vantrel\.E2E\.Signature\.UNOFFICIAL FOUND/);
    const chosen = fs.mkdtempSync(path.join(work, "chosen-"));
    assert.deepEqual(await invoke("release_quarantined_file", { path: m.value.path, destinationDir: chosen }),
      { ok: false, error: "Release blocked. Scan status: blocked_or_error" });
    assert.deepEqual(fs.readdirSync(chosen), []);
  });

  test("a file swapped while it is released never leaves unscanned", { skip: !canIsolate && "needs a mount namespace" }, async () => {
    const m = await invoke("browser_start_managed_download", { id: "row-swap", input: `${base}/files/infected.png` });
    assert.equal(m.ok, true, m.error);
    const target = m.value.path;
    const clean = path.join(work, "swap-clean.png");
    const payload = path.join(work, "swap-payload.png");
    fs.writeFileSync(clean, png);
    fs.writeFileSync(payload, infected);
    // Another local process that can write the quarantine folder replaces the file with a
    // clean picture and back with the payload, as fast as it can, while releases run.
    const swapper = spawn("sh", ["-c", 'while :; do cp "$1" "$3.a"; mv -f "$3.a" "$3"; cp "$2" "$3.b"; mv -f "$3.b" "$3"; done',
      "sh", clean, payload, target], { stdio: "ignore" });
    const outcomes = [];
    try {
      for (let i = 0; i < 8; ++i) {
        const chosen = fs.mkdtempSync(path.join(work, "swap-"));
        const r = await invoke("release_quarantined_file", { path: target, destinationDir: chosen });
        if (r.ok) {
          // Only the clean picture, exactly as scanned, can leave.
          assert.deepEqual(fs.readFileSync(r.value.released_path), png);
          assert.equal(r.value.sha256, sha256(png));
          assert.equal(r.value.scan.status, "clean");
          outcomes.push("clean released");
        } else {
          assert.equal(r.error, "Release blocked. Scan status: blocked_or_error");
          assert.deepEqual(fs.readdirSync(chosen), []);
          outcomes.push("payload refused");
        }
      }
    } finally {
      swapper.kill();
    }
    console.log(`swapped releases: ${outcomes.join(", ")}`);
  });

  test("a download a page starts is refused, then goes through the guard to the chosen folder",
    { skip: !canIsolate && "needs a mount namespace" }, async () => {
      const pageUrl = `${base}/page`;
      const tab = await invoke("browser_create_tab", { tabId: "guarded", input: pageUrl,
        bounds: { x: 0, y: 0, width: 400, height: 300 }, visible: true });
      assert.equal(tab.ok, true, tab.error);
      const session = await running.app.page((u) => u === pageUrl);
      await waitUntil(async () => (await running.ws.evaluate("window.__pageEvents")).some((e) =>
        e.load?.tab_id === "guarded" && e.load.url === pageUrl && e.load.phase === "finished"), { what: "the tab page" });
      await session.send("Runtime.evaluate", { expression: `document.querySelector("#dl").click()`, userGesture: true });
      const blocked = await waitUntil(async () => (await running.ws.evaluate("window.__pageEvents")).find((e) => e.page_label),
        { what: "download-blocked" });
      session.close();
      assert.equal(blocked.page_label, "guarded");
      assert.equal(blocked.url, `${base}/files/page-photo.png`);
      assert.equal(fs.existsSync(blocked.destination), false);

      // The workspace side starts the refused download as a managed download under its row id.
      const m = await invoke("browser_start_managed_download", { id: "blocked-row", input: blocked.url });
      assert.equal(m.ok, true, m.error);
      const states = (await eventsOf("blocked-row")).map((e) => e.state);
      assert.deepEqual([states[0], states.at(-1)], ["starting", "quarantined"]);
      const scan = await invoke("scan_local_file", { path: m.value.path });
      assert.equal(scan.value.status, "clean", scan.value.output);
      const chosen = fs.mkdtempSync(path.join(work, "chosen-"));
      const r = await invoke("release_quarantined_file", { path: m.value.path, destinationDir: chosen });
      assert.equal(r.ok, true, r.error);
      assert.deepEqual(fs.readFileSync(path.join(chosen, "page-photo.png")), png);
      await invoke("browser_close_tab", { tabId: "guarded" });
    });

  test("pause gives one paused event and resume completes the file", { skip: !canIsolate && "needs a mount namespace" }, async () => {
    await start("row-2", "browser_start_managed_download", { id: "row-2", input: `${base}/files/slow-a.bin` });
    await waitUntil(async () => (await eventsOf("row-2")).some((e) => e.state === "downloading"), { what: "progress" });
    assert.deepEqual(await invoke("browser_control_managed_download", { id: "row-2", action: "pause" }), { ok: true, value: null });
    await waitUntil(async () => (await eventsOf("row-2")).some((e) => e.state === "paused"), { what: "the paused event" });
    await sleep(800);
    const whilePaused = await eventsOf("row-2");
    assert.equal(whilePaused.filter((e) => e.state === "paused").length, 1);
    assert.equal(whilePaused.at(-1).state, "paused");
    assert.deepEqual(await invoke("browser_control_managed_download", { id: "row-2", action: "jump" }),
      { ok: false, error: "Unknown download action." });
    assert.deepEqual(await invoke("browser_control_managed_download", { id: "row-2", action: "resume" }), { ok: true, value: null });
    const done = await collect("row-2");
    assert.equal(done.ok, true, done.error);
    assert.equal(done.value.state, "quarantined");
    assert.equal(sha256(fs.readFileSync(done.value.path)), sha256(slow));
    const all = await eventsOf("row-2");
    assert.equal(all.filter((e) => e.state === "paused").length, 1);
    assert.equal(all.at(-1).total, slow.length);
    assert.deepEqual(await invoke("browser_control_managed_download", { id: "row-2", action: "pause" }),
      { ok: false, error: "Active download unavailable." });
  });

  test("cancel while paused removes the partial file and answers with the canceled record",
    { skip: !canIsolate && "needs a mount namespace" }, async () => {
      await start("row-3", "browser_start_managed_download", { id: "row-3", input: `${base}/files/slow-b.bin` });
      await waitUntil(async () => (await eventsOf("row-3")).some((e) => e.state === "downloading"), { what: "progress" });
      await invoke("browser_control_managed_download", { id: "row-3", action: "pause" });
      await waitUntil(async () => (await eventsOf("row-3")).some((e) => e.state === "paused"), { what: "the paused event" });
      const partial = (await eventsOf("row-3")).at(-1).path;
      assert.ok(fs.existsSync(partial));
      assert.deepEqual(await invoke("browser_control_managed_download", { id: "row-3", action: "cancel" }), { ok: true, value: null });
      const done = await collect("row-3");
      assert.equal(done.ok, true, done.error);
      assert.equal(done.value.state, "canceled");
      assert.equal(done.value.message, "Download canceled and partial file removed.");
      assert.equal(done.value.path, partial);
      assert.equal(fs.existsSync(partial), false);
      assert.equal((await eventsOf("row-3")).at(-1).state, "canceled");
    });
});
