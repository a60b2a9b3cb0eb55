// The whole workspace (core, store, editor, extras) in a happy-dom window over fake IndexedDB.
// Scripts are ES modules evaluated once per process: one workspace per test file.
import { readFile } from "node:fs/promises";
import { createWindow, freshIndexedDB, createFakeShell } from "./harness.mjs";
import { createDesktopBridge } from "../../src/bridge/bridge.js";

export const settle = async (rounds = 6) => {
  for (let i = 0; i < rounds; i += 1) await new Promise((r) => setTimeout(r, 0));
};

/**
 * loadWorkspace({ url, storage, replies, desktop }) → { win, CV, shell, close }.
 * With `desktop` (or `replies`) a fake shell answers native commands (see createFakeShell).
 */
export async function loadWorkspace({ url = "https://app.test/app.html", storage = {}, replies = null, desktop = false } = {}) {
  freshIndexedDB();
  const win = createWindow({ url });
  win.fetch = async () => new Response(JSON.stringify({ error: "offline" }), { status: 503 });
  const html = await readFile(new URL("../../public/app.html", import.meta.url), "utf8");
  win.document.body.innerHTML = html.slice(html.indexOf("<body>") + 6, html.indexOf("</body>"));
  for (const [key, value] of Object.entries(storage)) win.localStorage.setItem(key, value);
  let shell = null;
  if (desktop || replies) {
    shell = createFakeShell({ installed_app_version: "0.1.75", ...(replies || {}) });
    win.__vantrelShell = shell;
    win.CV_DESKTOP = createDesktopBridge(win, { apiOrigin: "https://vendor.test", fallbackVersion: "0.1.75" });
  }
  const globals = {
    window: win, document: win.document, localStorage: win.localStorage, CustomEvent: win.CustomEvent, Event: win.Event,
    Node: win.Node, location: win.location, history: win.history, FileReader: win.FileReader, KeyboardEvent: win.KeyboardEvent,
  };
  for (const [key, value] of Object.entries(globals)) Object.defineProperty(globalThis, key, { value, configurable: true, writable: true });
  const ready = new Promise((resolve) => win.document.addEventListener("cv:ready", resolve, { once: true }));
  await import("../../src/shell/entry.js");
  const { installLocalApi } = await import("../../src/store/adapter.js");
  installLocalApi(win, { dbName: `workspace-${process.pid}` });
  await import("../../src/editor/editor.js");
  // The browser panel's script, which the workspace otherwise fetches after its first view.
  await import("../../src/browser/module.js");
  // The features loaded after the first view, present as the browser panel's script is: the
  // workspace installs them once it is ready.
  await import("../../src/entry/features.js");
  await import("../../src/extras/extras.js");
  await ready;
  return {
    win,
    CV: win.CV,
    shell,
    $: (sel) => win.document.querySelector(sel),
    close() {
      win.happyDOM.abort();
      win.close();
    },
  };
}
