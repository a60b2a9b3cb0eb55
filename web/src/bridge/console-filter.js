// Keeps harmless shell plumbing messages out of the console.

export const SHELL_IPC_ORIGIN = "vantrel-ipc://localhost";
export const SHELL_EVENT_SUBSCRIBE_ADDRESS = `${SHELL_IPC_ORIGIN}/event/listen`;
const PROTOCOL_FAILURE = /ipc custom protocol failed/i;

function argText(arg) {
  if (arg == null) return String(arg);
  if (typeof arg === "string") return arg;
  if (typeof arg === "object") {
    const parts = [];
    if (typeof arg.stack === "string") parts.push(arg.stack);
    if (typeof arg.message === "string") parts.push(arg.message);
    if (parts.length) return parts.join(" ");
  }
  try {
    return String(arg);
  } catch {
    return "";
  }
}

/** True when a console call should be dropped. */
export function isShellNoise(args) {
  const text = Array.from(args || [], argText).join(" ");
  return PROTOCOL_FAILURE.test(text) || text.includes(SHELL_EVENT_SUBSCRIBE_ADDRESS);
}

/** True when a request goes to the shell's own IPC host (never recorded). */
export function isShellIpcRequest(url) {
  return typeof url === "string" && url.startsWith(SHELL_IPC_ORIGIN);
}

export function installConsoleFilter(consoleObject) {
  for (const method of ["log", "info", "warn", "error", "debug"]) {
    const original = consoleObject[method];
    if (typeof original !== "function") continue;
    consoleObject[method] = function filtered(...args) {
      if (isShellNoise(args)) return undefined;
      return original.apply(this, args);
    };
  }
}
