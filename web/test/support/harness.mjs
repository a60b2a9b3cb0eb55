// Shared test doubles: fresh IndexedDB, a fake clock, a fake fetch, a fake desktop shell and bridge.
import "fake-indexeddb/auto";
import { IDBFactory } from "fake-indexeddb";
import { Window } from "happy-dom";
import { createDesktopBridge } from "../../src/bridge/bridge.js";

/** Gives every test its own empty IndexedDB. */
export function freshIndexedDB() {
  globalThis.indexedDB = new IDBFactory();
  return globalThis.indexedDB;
}

/** A clock that only moves when told to. */
export function fakeClock(start = Date.UTC(2026, 6, 10, 12, 0, 0)) {
  let t = start;
  const clock = () => t;
  clock.advance = (ms) => (t += ms);
  clock.set = (ms) => (t = ms);
  return clock;
}

/** In-memory localStorage. */
export function memoryStorage(initial = {}) {
  const map = new Map(Object.entries(initial));
  return {
    getItem: (k) => (map.has(k) ? map.get(k) : null),
    setItem: (k, v) => map.set(k, String(v)),
    removeItem: (k) => map.delete(k),
    clear: () => map.clear(),
    get length() {
      return map.size;
    },
    key: (i) => [...map.keys()][i] ?? null,
    dump: () => Object.fromEntries(map),
  };
}

let uuidCounter = 0;
export const sequentialUuid = (prefix = "id") => () => `${prefix}-${++uuidCounter}`;

/**
 * A fetch that records every call and answers from `routes`: "METHOD /path" or "/path" keys
 * with a body, a Response, or a function (request) => body | Response.
 */
export function createFakeFetch(routes = {}, { base = "https://app.test/" } = {}) {
  const calls = [];
  const fetch = async (input, init) => {
    const request = input instanceof Request ? new Request(input, init) : new Request(new URL(String(input), base), init);
    calls.push({ url: request.url, method: request.method, credentials: init?.credentials ?? request.credentials, request, init });
    const url = new URL(request.url);
    const answer = routes[`${request.method} ${url.origin}${url.pathname}`] ?? routes[`${request.method} ${url.pathname}`] ?? routes[url.pathname] ?? routes["*"];
    if (answer === undefined) return new Response(JSON.stringify({ error: "no route" }), { status: 404 });
    const value = typeof answer === "function" ? await answer(request) : answer;
    if (value instanceof Response) return value;
    return new Response(JSON.stringify(value), { status: 200, headers: { "Content-Type": "application/json" } });
  };
  fetch.calls = calls;
  return fetch;
}

/**
 * The shell's IPC globals: records invokes, answers scripted replies (value, Error for a failure,
 * or a function of the args) and emits events to listeners.
 */
export function createFakeShell(replies = {}) {
  const invokes = [];
  const listeners = new Map();
  return {
    invokes,
    invoke(command, args) {
      invokes.push({ command, args });
      const reply = replies[command];
      if (reply instanceof Error) return Promise.reject(reply.message);
      if (typeof reply === "function") {
        try {
          return Promise.resolve(reply(args));
        } catch (error) {
          return Promise.reject(error.message ?? String(error));
        }
      }
      if (reply === undefined) return Promise.reject(`Unknown command ${command}.`);
      return Promise.resolve(reply);
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return Promise.resolve(() => listeners.get(event)?.delete(handler));
    },
    emit(event, payload) {
      for (const handler of listeners.get(event) || []) handler({ event, payload });
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
  };
}

/** A happy-dom window at an address, optionally with the shell globals present. */
export function createWindow({ url = "vantrel://app/app.html", shell = null, fetch = null } = {}) {
  const win = new Window({ url, settings: { disableJavaScriptFileLoading: true, disableCSSFileLoading: true } });
  if (shell) win.__vantrelShell = shell;
  if (fetch) win.fetch = fetch;
  win.Request = Request;
  win.Response = Response;
  return win;
}

/** A CV_DESKTOP for feature tests: the real bridge over a fake shell. */
export function createFakeDesktop(replies = {}, { apiOrigin = "https://vendor.test", fetch } = {}) {
  const shell = createFakeShell({ installed_app_version: "0.1.75", ...replies });
  const win = createWindow({ url: "https://app.test/app.html", shell, fetch: fetch || createFakeFetch() });
  const desktop = createDesktopBridge(win, { apiOrigin, fallbackVersion: "0.1.75" });
  return { desktop, shell, win };
}
