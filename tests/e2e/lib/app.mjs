// Starts the real program headless with a private home, DevTools on a free loopback
// port, and finds its pages.
import { spawn } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { after, before } from "node:test";
import { CdpSession } from "./cdp.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, "../../..");

export function programPath() {
  const candidates = [
    process.env.VANTREL_BINARY,
    path.join(repoRoot, "build", "app", "vantrel"),
  ].filter(Boolean);
  const found = candidates.find((p) => fs.existsSync(p));
  if (!found) throw new Error(`vantrel binary not found (tried ${candidates.join(", ")}); set VANTREL_BINARY`);
  return found;
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.listen(0, "127.0.0.1", () => {
      const { port } = srv.address();
      srv.close(() => resolve(port));
    });
    srv.on("error", reject);
  });
}

// The engine flags every test run starts with: no background traffic to the closed network.
export const ENGINE_FLAGS = "--disable-background-networking --disable-component-update --no-first-run";

// A command through the shell's bridge in the workspace page: { ok: true, value } or
// { ok: false, error } with the rejection text.
export function shellInvoke(ws, command, args = {}) {
  return ws.evaluate(`window.__vantrelShell.invoke(${JSON.stringify(command)}, ${JSON.stringify(args ?? {})})
    .then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }))`);
}

// The same, for a command that must succeed: its value.
export async function shellOk(ws, command, args = {}) {
  const r = await shellInvoke(ws, command, args);
  if (!r.ok) throw new Error(`${command}: ${JSON.stringify(r)}`);
  return r.value;
}

// Records the payloads of these shell events in the page's `window.__events`, each with
// its event name.
export function recordEvents(ws, names) {
  return ws.evaluate(`(async () => {
    window.__events = [];
    for (const name of ${JSON.stringify(names)})
      await window.__vantrelShell.listen(name, (e) => window.__events.push({ event: e.event, ...e.payload }));
    return true;
  })()`);
}

// Collects the page's console errors and uncaught exceptions (and, with `log`, its error log
// entries) as lines, for a test to assert there were none.
export function recordProblems(session, { log = false } = {}) {
  const problems = [];
  session.on(({ method, params }) => {
    if (method === "Runtime.consoleAPICalled" && params.type === "error")
      problems.push(`console.error: ${params.args.map((a) => a.value ?? a.description).join(" ")}`);
    if (method === "Runtime.exceptionThrown") problems.push(`exception: ${params.exceptionDetails.text} ${params.exceptionDetails.exception?.description ?? ""}`);
    if (log && method === "Log.entryAdded" && params.entry.level === "error") problems.push(`log: ${params.entry.text} ${params.entry.url ?? ""}`);
  });
  return problems;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitUntil(fn, { timeoutMs = 20000, intervalMs = 100, what = "condition" } = {}) {
  const deadline = Date.now() + timeoutMs;
  let lastError;
  while (Date.now() < deadline) {
    try {
      const v = await fn();
      if (v) return v;
    } catch (e) {
      lastError = e;
    }
    await sleep(intervalMs);
  }
  throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ""}`);
}

/** A real mouse click in the middle of the first visible element matching `selector`. */
export async function clickOn(ws, selector) {
  const box = await waitUntil(() => ws.evaluate(`(() => {
    const el = document.querySelector(${JSON.stringify(selector)});
    if (!el || el.offsetParent === null) return null;
    el.scrollIntoView({ block: "center" });
    const r = el.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  })()`), { what: selector });
  for (const type of ["mousePressed", "mouseReleased"]) {
    await ws.send("Input.dispatchMouseEvent", { type, x: box.x, y: box.y, button: "left", buttons: type === "mousePressed" ? 1 : 0, clickCount: 1 });
  }
}

// A private profile: home, XDG folders and a runtime dir, removed by cleanup().
export function makeProfile() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "vantrel-e2e-"));
  for (const d of ["data", "config", "cache", "runtime"]) fs.mkdirSync(path.join(home, d), { mode: 0o700 });
  return home;
}

// Nothing the engine looks up leaves the machine: a name a test did not send to loopback
// itself (the vendor, the favicon service, any page's outside resources) finds no address.
const OFFLINE_RULES = "MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE localhost";
export function offlineEngineFlags(flags) {
  const pattern = /\s*--host-resolver-rules="([^"]*)"/g;
  const rules = [...flags.matchAll(pattern)].flatMap((m) => m[1].split(",").map((r) => r.trim()))
    .filter((r) => r && !OFFLINE_RULES.includes(r));
  return `${flags.replace(pattern, "")} --host-resolver-rules="${[...rules, OFFLINE_RULES].join(", ")}"`;
}

export function environmentFor(home, port, extra = {}) {
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_RUNTIME_DIR: path.join(home, "runtime"),
    QT_QPA_PLATFORM: "offscreen",
    QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`,
    QTWEBENGINE_CHROMIUM_FLAGS: ENGINE_FLAGS,
    VANTREL_E2E_MARK: home,
    ...extra,
  };
  env.QTWEBENGINE_CHROMIUM_FLAGS = offlineEngineFlags(env.QTWEBENGINE_CHROMIUM_FLAGS);
  // The engine's sandbox cannot run as root; tests only, never the program itself.
  if (process.getuid && process.getuid() === 0) env.QTWEBENGINE_DISABLE_SANDBOX = "1";
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  return env;
}

// Every process of ours whose environment carries this profile's mark (the program
// relaunches itself detached, so the first child is not always the one running); with
// `names`, processes of those executables instead (the engine's helpers carry the mark too).
export function processesOf(home, names = ["vantrel"]) {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const environ = fs.readFileSync(`/proc/${entry}/environ`, "latin1");
      if (!environ.split("\0").includes(`VANTREL_E2E_MARK=${home}`)) continue;
      const exe = fs.readlinkSync(`/proc/${entry}/exe`);
      if (names.includes(path.basename(exe))) found.push(Number(entry));
    } catch {
      // gone, or not ours
    }
  }
  return found;
}

export class App {
  constructor({ home = makeProfile(), extraEnv = {} } = {}) {
    this.home = home;
    this.extraEnv = extraEnv;
    this.output = "";
  }

  // A new profile restarts once, detached from our pipes; this starts it, lets that happen,
  // then starts it again so the running instance is our child and its output readable.
  static async startSettled(options = {}) {
    const first = await new App(options).start();
    await first.settle();
    return new App({ ...options, home: first.home }).start();
  }

  // After a first start on a new profile: waits for its one restart and for the restarted
  // program's workspace (it listens on the same port), then stops it, so it is never stopped
  // halfway through making the profile's storage.
  async settle() {
    await this.exited;
    const ws = await this.readyWorkspace(60000).catch(() => null);
    ws?.close();
    await this.stop();
  }

  async start() {
    this.port = await freePort();
    this.child = spawn(programPath(), [], {
      env: environmentFor(this.home, this.port, this.extraEnv),
      stdio: ["ignore", "pipe", "pipe"],
    });
    this.exited = new Promise((resolve) => this.child.on("exit", (code, signal) => resolve({ code, signal })));
    for (const s of [this.child.stdout, this.child.stderr]) s.on("data", (d) => { this.output += d.toString(); });
    return this;
  }

  async targets() {
    const res = await fetch(`http://127.0.0.1:${this.port}/json/list`);
    return res.json();
  }

  // Waits for a page target whose address matches, and connects to it.
  async page(match, timeoutMs = 30000) {
    const target = await waitUntil(async () => (await this.targets()).find((t) => t.type === "page" && match(t.url)), {
      timeoutMs,
      what: "a matching page",
    });
    const session = await CdpSession.connect(target.webSocketDebuggerUrl);
    await session.send("Runtime.enable");
    return session;
  }

  // The workspace page, once its bridge to the shell is there: the page target shows up as its
  // document starts, and the bridge a moment later.
  async workspace(timeoutMs) {
    const ws = await this.page((u) => u.startsWith("vantrel://app/app.html"), timeoutMs);
    await waitUntil(() => ws.evaluate("typeof window.__vantrelShell?.invoke === 'function'"), { timeoutMs, what: "the shell bridge" });
    return ws;
  }

  // The workspace page once its start-up is over (the first view is open).
  async readyWorkspace(timeoutMs) {
    const ws = await this.workspace(timeoutMs);
    await waitUntil(() => ws.evaluate("document.documentElement.classList.contains('cv-ready')"), { timeoutMs, what: "the workspace to be ready" });
    return ws;
  }

  async stop() {
    // The program restarts itself under its own file name, which a build under test may not share.
    const program = [...new Set(["vantrel", path.basename(programPath())])];
    for (const pid of processesOf(this.home, program)) {
      try { process.kill(pid, "SIGTERM"); } catch { /* already gone */ }
    }
    await waitUntil(() => processesOf(this.home, program).length === 0, { timeoutMs: 10000, what: "the program to exit" }).catch(() => {
      for (const pid of processesOf(this.home, program)) {
        try { process.kill(pid, "SIGKILL"); } catch { /* gone */ }
      }
    });
    // The engine's helper processes may outlive the program a moment while they still hold the
    // profile's storage; the next start on this profile waits for them.
    const helpers = [...program, "QtWebEngineProcess"];
    await waitUntil(() => processesOf(this.home, helpers).length === 0, { timeoutMs: 10000, what: "the engine to exit" }).catch(() => {
      for (const pid of processesOf(this.home, helpers)) {
        try { process.kill(pid, "SIGKILL"); } catch { /* gone */ }
      }
    });
  }

  cleanup() {
    fs.rmSync(this.home, { recursive: true, force: true });
  }
}

/**
 * The program on a fresh profile for the tests of the enclosing `describe`: started before them
 * (the new profile's one restart included), its workspace page connected once ready, then stopped
 * and its profile removed after them.
 * `options`: App options (`home`, `extraEnv`) and `ready: false` to connect as soon as the bridge
 * is there; or a function returning them, called at start, for options that depend on servers an
 * earlier `before` started.
 * Returns the running program: `.app`, `.ws`; `stop()` stops it and keeps its profile, `start()`
 * starts it again on that profile and answers its workspace page (once ready, unless
 * `{ ready: false }`), and `restart()` does both.
 */
export function useWorkspace(options = {}) {
  const connect = (app, ready) => (ready ? app.readyWorkspace() : app.workspace());
  const running = {
    app: null,
    ws: null,
    async stop() {
      running.ws?.close();
      running.ws = null;
      await running.app.stop();
    },
    async start({ ready = true } = {}) {
      running.app = await new App({ home: running.app.home, extraEnv: running.app.extraEnv }).start();
      running.ws = await connect(running.app, ready);
      return running.ws;
    },
    async restart(startOptions) {
      await running.stop();
      return running.start(startOptions);
    },
  };
  before(async () => {
    const { ready = true, ...appOptions } = typeof options === "function" ? options() : options;
    running.app = await App.startSettled(appOptions);
    running.ws = await connect(running.app, ready);
  });
  after(async () => {
    running.ws?.close();
    await running.app?.stop();
    running.app?.cleanup();
  });
  return running;
}
