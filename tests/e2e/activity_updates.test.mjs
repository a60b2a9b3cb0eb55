// The real program, headless: the activity store and view, the update commands' refusals on
// this system and the update helper mode.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { after, describe, test } from "node:test";
import { useWorkspace, environmentFor, makeProfile, programPath, sleep, waitUntil, shellInvoke } from "./lib/app.mjs";

const TRACKER = "vantrel://app/activity-tracker/vantrel/index.html";
const STAND_IN = "vantrel://app/native-loader.html";

describe("activity and updates", () => {
  let view;
  after(() => view?.close());
  const running = useWorkspace({ ready: false });

  const invoke = (command, args) => shellInvoke(running.ws, command, args);
  const dataFolder = () => path.join(running.app.home, ".corvella-browser");

  test("events are stored, bounded, loaded and cleared", async () => {
    const events = [{ type: "visit", url: "https://example.org/", title: "a\u2028b" }, { type: "focus", ms: 1500 }];
    assert.deepEqual(await invoke("activity_load_events"), { ok: true, value: [] });
    assert.deepEqual(await invoke("activity_store_events", { events }), { ok: true, value: 2 });
    const file = path.join(dataFolder(), "activity", "events.json");
    assert.equal(fs.readFileSync(file, "utf8"), JSON.stringify(events));
    assert.deepEqual(await invoke("activity_load_events"), { ok: true, value: events });
    const many = Array.from({ length: 5001 }, (_, i) => i);
    assert.deepEqual(await invoke("activity_store_events", { events: many }), {
      ok: false,
      error: "Activity storage is limited to 5000 events.",
    });
    assert.equal(fs.readFileSync(file, "utf8"), JSON.stringify(events));
    fs.writeFileSync(file, '{"edited":true}');
    assert.deepEqual(await invoke("activity_load_events"), { ok: false, error: "Stored activity data is invalid." });
    assert.deepEqual(await invoke("activity_clear_events"), { ok: true, value: null });
    assert.deepEqual(await invoke("activity_load_events"), { ok: true, value: [] });
  });

  test("the activity view is created once, moved, shown, hidden and receives events", async () => {
    const bounds = { x: 10, y: 40, width: 320, height: 240 };
    assert.deepEqual(await invoke("activity_set_view_bounds", { bounds, visible: true }), {
      ok: false,
      error: "Activity view unavailable.",
    });
    assert.deepEqual(await invoke("activity_push_events", { events: [] }), { ok: false, error: "Activity view unavailable." });
    assert.deepEqual(await invoke("activity_create_view", { bounds: { ...bounds, x: -30 }, visible: true }), {
      ok: true,
      value: null,
    });
    view = await running.app.page((u) => u === TRACKER);
    // The tracker page itself belongs to the workspace front end. Until it is in the assets
    // the view shows an error page, which has no origin to post to; a static page of the same
    // origin stands in, so that what is checked is the view and the delivery into it.
    if ((await view.evaluate("location.origin")) !== "vantrel://app") {
      await view.send("Page.navigate", { url: STAND_IN });
      await waitUntil(async () => (await view.evaluate("location.href")) === STAND_IN, { what: "the stand-in page" });
    }
    await waitUntil(async () => (await view.evaluate("document.readyState")) === "complete", { what: "the page in the view" });
    assert.equal(await view.evaluate("location.origin"), "vantrel://app");
    assert.deepEqual(await view.evaluate("[innerWidth, innerHeight]"), [320, 240]);
    // No bridge in the view.
    assert.deepEqual(await view.evaluate("[typeof window.__vantrelShell, typeof window.qt]"), ["undefined", "undefined"]);

    // A second create moves the one view.
    assert.deepEqual(await invoke("activity_create_view", { bounds: [0, 0, 400, 0], visible: true }), { ok: true, value: null });
    await waitUntil(async () => (await view.evaluate("innerWidth")) === 400, { what: "the view to be resized" });
    assert.equal(await view.evaluate("innerHeight"), 1);
    const views = (await running.app.targets()).filter((t) => t.type === "page" && (t.url === TRACKER || t.url === STAND_IN));
    assert.equal(views.length, 1);

    assert.deepEqual(await invoke("activity_set_view_visible", { visible: false }), { ok: true, value: null });
    await waitUntil(async () => (await view.evaluate("document.visibilityState")) === "hidden", { what: "the view to hide" });
    assert.deepEqual(await invoke("activity_set_view_bounds", { bounds, visible: true }), { ok: true, value: null });
    await waitUntil(async () => (await view.evaluate("document.visibilityState")) === "visible", { what: "the view to show" });
    assert.deepEqual(await view.evaluate("[innerWidth, innerHeight]"), [320, 240]);

    await view.evaluate("window.__received = []; window.addEventListener('message', (e) => window.__received.push(e.data)); true");
    const events = [{ type: "visit", title: "line\u2028separator" }, 2];
    assert.deepEqual(await invoke("activity_push_events", { events }), { ok: true, value: null });
    const received = await waitUntil(async () => (await view.evaluate("window.__received"))[0], { what: "the pushed events" });
    assert.deepEqual(received, { source: "corvella-activity-tracker", events, activeTab: null });
    const many = Array.from({ length: 5001 }, (_, i) => i);
    assert.deepEqual(await invoke("activity_push_events", { events: many }), { ok: false, error: "Activity event limit exceeded." });
  });

  test("update downloads refuse unofficial addresses before anything is written", async () => {
    const sha = "a".repeat(64);
    const cases = [
      ["https://vantrel.app/downloads/%2e%2e/x.exe", sha, "Only official Corvella download files can be used for updates."],
      ["https://cdn.vantrel.app/downloads/x.exe", sha, "Only official Corvella update files can be downloaded."],
      ["https://vantrel.app/downloads/x.zip", sha, "Only Windows installer files can be used for updates."],
      ["https://vantrel.app/downloads/x.exe", "a".repeat(63), "The update manifest is missing a valid SHA-256 checksum."],
      ["http://vantrel.app/downloads/x.exe", null, "Only HTTPS update files can be downloaded."],
    ];
    for (const [downloadUrl, expectedSha256, error] of cases) {
      assert.deepEqual(await invoke("download_official_update", { downloadUrl, latestVersion: "0.1.76", expectedSha256 }), {
        ok: false,
        error,
      });
    }
    assert.equal(fs.existsSync(path.join(dataFolder(), "updates")), false);
  });

  test("the hand-over runs nothing it did not verify, and nothing on this system", async () => {
    const updates = path.join(dataFolder(), "updates");
    fs.mkdirSync(updates, { recursive: true });
    const stray = path.join(updates, "Vantrel_0.1.76_x64-setup.exe");
    fs.writeFileSync(stray, "MZ not downloaded by the program");
    const outside = path.join(running.app.home, "setup.exe");
    fs.writeFileSync(outside, "MZ");
    assert.deepEqual(await invoke("restart_into_update", { installerPath: outside }), {
      ok: false,
      error: "Only downloaded Corvella updates can be applied.",
    });
    assert.deepEqual(await invoke("restart_into_update", { installerPath: stray }), {
      ok: false,
      error: "Only verified Corvella updates can be applied.",
    });
    assert.deepEqual(fs.readdirSync(updates), ["Vantrel_0.1.76_x64-setup.exe"]);
    // Still running and answering.
    assert.deepEqual(await invoke("installed_app_version"), { ok: true, value: "0.1.75" });
  });
});

describe("update helper mode", () => {
  const home = makeProfile();
  after(() => fs.rmSync(home, { recursive: true, force: true }));

  const runHelper = (args) =>
    new Promise((resolve) => {
      const child = spawn(programPath(), ["--corvella-apply-update", ...args], {
        env: environmentFor(home, 9), // no window, so the DevTools port is never opened
        stdio: "ignore",
      });
      child.on("exit", (code, signal) => resolve({ code, signal }));
    });

  test("waits for the application's process, then ends without installing or relaunching", async () => {
    const updates = path.join(home, "updates");
    fs.mkdirSync(updates);
    const installer = path.join(updates, "Vantrel_0.1.76_x64-setup.exe");
    fs.writeFileSync(installer, "MZ");
    const marker = path.join(home, "relaunched");
    const app = path.join(home, "app.sh");
    fs.writeFileSync(app, `#!/bin/sh\ntouch ${JSON.stringify(marker)}\n`, { mode: 0o755 });

    const waited = spawn("sleep", ["1.5"]);
    let sleeperDone = false;
    waited.on("exit", () => { sleeperDone = true; });
    const result = await runHelper([installer, String(waited.pid), app]);
    assert.deepEqual(result, { code: 0, signal: null });
    assert.equal(sleeperDone, true, "the helper waited for the process to end");
    await sleep(300);
    assert.equal(fs.existsSync(marker), false, "nothing relaunched");
    assert.deepEqual(fs.readdirSync(updates), ["Vantrel_0.1.76_x64-setup.exe"], "no log without an installer run");
  });

  test("refused arguments end at once with status 0", async () => {
    assert.deepEqual(await runHelper(["x.exe", "4294967296", "app"]), { code: 0, signal: null });
    assert.deepEqual(await runHelper(["x.exe"]), { code: 0, signal: null });
  });
});
