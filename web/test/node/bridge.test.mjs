import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { compareVersions, acceptVersion } from "../../src/bridge/version.js";
import { planRewrite } from "../../src/bridge/rewrite.js";
import { isShellNoise, SHELL_EVENT_SUBSCRIBE_ADDRESS } from "../../src/bridge/console-filter.js";
import { createDesktopBridge } from "../../src/bridge/bridge.js";
import { createFakeFetch, createFakeShell, createWindow } from "../support/harness.mjs";

const API = "https://vendor.test";

describe("compareVersions", () => {
  const table = [
    ["0.1.10", "0.1.9", 1],
    ["0.1.9", "0.1.10", -1],
    ["1.0", "1.0.0", 0],
    ["1.0.0", "1.0.0", 0],
    ["1.x.2", "1.0.2", 0],
    ["2", "1.9.9", 1],
    ["", "0.0.0", 0],
    ["0.1.75", "0.1.76", -1],
  ];
  for (const [a, b, expected] of table) test(`${a} vs ${b} → ${expected}`, () => assert.equal(compareVersions(a, b), expected));
});

test("acceptVersion keeps only digits.digits.digits", () => {
  const table = { "0.1.75": "0.1.75", " 1.2.3 ": "1.2.3", "0.1": "", "v0.1.2": "", "1.2.3.4": "", "1.2.x": "", "": "" };
  for (const [input, expected] of Object.entries(table)) assert.equal(acceptVersion(input), expected, input);
  assert.equal(acceptVersion(null), "");
  assert.equal(acceptVersion(175), "");
});

describe("request rewrite plan", () => {
  const doc = "vantrel://app/app.html";
  const cases = [
    ["shell, /api path", "/api/pages?x=1#f", undefined, true, { url: `${API}/api/pages?x=1#f`, credentials: "include" }],
    ["shell, credentials chosen by caller", "/api/marketplace/me", { credentials: "omit" }, true, { url: `${API}/api/marketplace/me`, credentials: "omit" }],
    ["shell, absolute own address", "vantrel://app/api/x", undefined, true, { url: `${API}/api/x`, credentials: "include" }],
    ["shell, not /api", "/assets/x.js", undefined, true, null],
    ["shell, /apix is not /api/", "/apix/pages", undefined, true, null],
    ["shell, foreign origin", "https://elsewhere.test/api/pages", undefined, true, null],
    ["shell, other custom scheme", "other://app/api/pages", undefined, true, null],
    ["no shell", "/api/pages", undefined, false, null],
    ["unparsable", "http://[bad", undefined, true, null],
  ];
  for (const [name, input, init, isDesktop, expected] of cases) {
    test(name, () => assert.deepEqual(planRewrite(input, init, { documentUrl: doc, apiOrigin: API, isDesktop }), expected));
  }
});

describe("desktop bridge in the shell", () => {
  const setup = (replies, fetchRoutes = { "*": { ok: true } }) => {
    const shell = createFakeShell(replies);
    const fetch = createFakeFetch(fetchRoutes);
    const win = createWindow({ url: "https://app.test/app.html", shell, fetch });
    const errors = [];
    win.console.error = (...args) => errors.push(args.join(" "));
    const events = [];
    win.addEventListener("corvella:version-ready", (e) => events.push(e.detail.version));
    const bridge = createDesktopBridge(win, { apiOrigin: API, fallbackVersion: "0.1.75" });
    return { shell, fetch, win, bridge, errors, events };
  };

  test("reads the installed version and announces it", async () => {
    const { bridge, win, events, shell } = setup({ installed_app_version: "0.1.75" });
    assert.equal(bridge.isDesktop, true);
    assert.equal(bridge.currentVersion, "");
    assert.equal(await bridge.versionReady, "0.1.75");
    assert.equal(bridge.currentVersion, "0.1.75");
    assert.equal(win.document.documentElement.getAttribute("data-app-version"), "0.1.75");
    assert.ok(win.document.documentElement.classList.contains("desktop-native"));
    assert.deepEqual(events, ["0.1.75"]);
    assert.deepEqual(shell.invokes[0], { command: "installed_app_version", args: {} });
  });

  test("a malformed version or a failure resolves with an empty version", async () => {
    const bad = setup({ installed_app_version: "v0.1.2" });
    assert.equal(await bad.bridge.versionReady, "");
    assert.deepEqual(bad.events, []);
    assert.deepEqual(bad.errors, []);
    const failing = setup({ installed_app_version: new Error("boom") });
    assert.equal(await failing.bridge.versionReady, "");
    assert.deepEqual(failing.errors, ["[Update] Unable to read installed application version"]);
  });

  test("invoke and listen go to the shell; events reach handlers", async () => {
    const { bridge, shell } = setup({ installed_app_version: "0.1.75", ping: (args) => ({ pong: args.n }) });
    assert.deepEqual(await bridge.invoke("ping", { n: 2 }), { pong: 2 });
    await assert.rejects(bridge.invoke("nope"), /Unknown command/);
    const seen = [];
    const unlisten = await bridge.listen("browser-tab-load", (e) => seen.push(e.payload));
    shell.emit("browser-tab-load", { tab_id: "t1" });
    unlisten();
    shell.emit("browser-tab-load", { tab_id: "t2" });
    assert.deepEqual(seen, [{ tab_id: "t1" }]);
    assert.deepEqual(shell.invokes.at(-2), { command: "ping", args: { n: 2 } });
  });

  test("fetch of /api/ goes to the vendor with credentials; Request objects keep method, headers and body", async () => {
    const { win, fetch } = setup({ installed_app_version: "0.1.75" });
    await win.fetch("/api/pages");
    await win.fetch("/api/pages", { credentials: "same-origin" });
    await win.fetch(new Request("https://app.test/api/revision-store?q=x", { method: "POST", headers: { "X-A": "1" }, body: "hello" }));
    await win.fetch("/assets/app.js");
    await win.fetch("https://elsewhere.test/api/pages");
    const seen = fetch.calls.map((c) => [c.url, c.credentials]);
    assert.deepEqual(seen, [
      [`${API}/api/pages`, "include"],
      [`${API}/api/pages`, "same-origin"],
      [`${API}/api/revision-store?q=x`, "include"],
      ["https://app.test/assets/app.js", "same-origin"],
      ["https://elsewhere.test/api/pages", "same-origin"],
    ]);
    const moved = fetch.calls[2].request;
    assert.equal(moved.method, "POST");
    assert.equal(moved.headers.get("x-a"), "1");
    assert.equal(await moved.text(), "hello");
  });
});

test("without the shell: nothing native, fallback version, no rewrite", async () => {
  const fetch = createFakeFetch({ "*": {} });
  const win = createWindow({ url: "https://app.test/app.html", fetch });
  const bridge = createDesktopBridge(win, { apiOrigin: API, fallbackVersion: "0.1.75" });
  assert.equal(bridge.isDesktop, false);
  assert.equal(bridge.invoke("installed_app_version"), undefined);
  assert.equal(bridge.listen("x", () => {}), undefined);
  assert.equal(bridge.currentVersion, "0.1.75");
  assert.equal(await bridge.versionReady, "0.1.75");
  await win.fetch("/api/pages");
  assert.equal(fetch.calls[0].url, "https://app.test/api/pages");
  assert.equal(win.document.documentElement.classList.contains("desktop-native"), false);
});

test("the shell is detected once, when the bridge runs", () => {
  const win = createWindow({ url: "https://app.test/app.html" });
  const bridge = createDesktopBridge(win, { apiOrigin: API, fallbackVersion: "0.1.75" });
  win.__vantrelShell = createFakeShell({});
  assert.equal(bridge.isDesktop, false);
  assert.equal(bridge.invoke("x"), undefined);
});

test("console filter drops shell plumbing only", () => {
  const table = [
    [["IPC custom protocol failed, falling back"], true],
    [[new Error("ipc CUSTOM protocol FAILED")], true],
    [["fetch", `${SHELL_EVENT_SUBSCRIBE_ADDRESS}?event=x`], true],
    [["Saved page"], false],
    [[{ message: "other" }], false],
    [[null, undefined, 3], false],
  ];
  for (const [args, expected] of table) assert.equal(isShellNoise(args), expected, JSON.stringify(args.map(String)));
});
