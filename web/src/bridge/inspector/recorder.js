// Records the workspace's console calls, errors and requests from the moment the bridge runs,
// whether or not the inspector is open. Calls the console filter drops are not recorded, and
// every console call still reaches the function it replaced.
import { argumentText, boundedList, consoleEntry, normaliseEntry, timeOfDay, CONSOLE_LIMIT, NETWORK_LIMIT } from "./records.js";

const METHODS = ["log", "info", "warn", "error", "debug"];

/**
 * isShellNoise(args): true for calls that are dropped; isShellIpcRequest(url): true for the
 * shell's own requests, passed through unrecorded.
 */
export function installRecorder(win, { isShellNoise = () => false, isShellIpcRequest = () => false, now = () => Date.now() } = {}) {
  const consoleLog = boundedList(CONSOLE_LIMIT);
  const network = boundedList(NETWORK_LIMIT, { newestFirst: true });
  const record = (entry) => consoleLog.add(normaliseEntry(entry, now()));
  const clock = () => (win.performance && typeof win.performance.now === "function" ? win.performance.now() : now());

  for (const method of METHODS) {
    const original = win.console[method];
    if (typeof original !== "function") continue;
    win.console[method] = function recorded(...args) {
      if (!isShellNoise(args)) {
        try {
          consoleLog.add(consoleEntry(method, args, now()));
        } catch {
          /* recording never stands in the way of the call */
        }
      }
      return original.apply(this, args);
    };
  }

  win.addEventListener("error", (event) => {
    const target = event.target;
    if (target && target !== win && target.nodeType === 1) {
      const address = target.currentSrc || target.src || target.href || "";
      record({ type: "error", text: `Resource failed: ${target.tagName.toLowerCase()} ${address}`.trim(), category: "resource", source: address });
      return;
    }
    const text = event.error ? argumentText(event.error) : String(event.message || "Script error.");
    if (isShellNoise([event.error ?? event.message])) return;
    record({ type: "error", text, category: "runtime", source: event.filename, line: event.lineno, column: event.colno, stack: event.error?.stack });
  }, true);

  win.addEventListener("unhandledrejection", (event) => {
    const reason = event.reason;
    if (isShellNoise([reason])) return;
    record({ type: "error", text: argumentText(reason), category: "promise", stack: reason && typeof reason === "object" ? reason.stack : "" });
  });

  const absolute = (input) => {
    const raw = typeof input === "string" ? input : input && typeof input.url === "string" ? input.url : String(input);
    try {
      return new URL(raw, win.location.href).href;
    } catch {
      return raw;
    }
  };

  /** Wraps the request function as it is now: call once every other wrapper is in place. */
  function wrapFetch() {
    const inner = win.fetch;
    if (typeof inner !== "function" || inner.recorded) return;
    const recordedFetch = function recordedFetch(input, init) {
      const url = absolute(input);
      if (isShellIpcRequest(url)) return inner(input, init);
      const method = String(init?.method || (input && typeof input === "object" && input.method) || "GET").toUpperCase();
      const started = clock();
      const entry = network.add({ url, method, type: "fetch", status: "pending", statusText: "", size: "", duration: 0, time: timeOfDay(now()), error: "" });
      return Promise.resolve()
        .then(() => inner(input, init))
        .then((response) => {
          entry.status = response.status;
          entry.statusText = response.statusText || "";
          entry.size = response.headers?.get?.("content-length") || "";
          entry.duration = Math.round(clock() - started);
          network.changed();
          if (response.status >= 400) {
            record({ type: response.status >= 500 ? "error" : "warn", text: `HTTP ${response.status} ${method} ${url}`, category: "network", source: url });
          }
          return response;
        }, (error) => {
          entry.status = "failed";
          entry.error = argumentText(error);
          entry.duration = Math.round(clock() - started);
          network.changed();
          record({ type: "error", text: `${method} ${url}: ${entry.error}`, category: "network", source: url, stack: error?.stack });
          throw error;
        });
    };
    recordedFetch.recorded = true;
    win.fetch = recordedFetch;
  }

  const doc = win.document;
  if (doc && doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", wrapFetch, { once: true });
  else wrapFetch();

  return { console: consoleLog, network, record, wrapFetch };
}
