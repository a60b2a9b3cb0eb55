// What the workspace console and network tabs keep: entries built from console arguments,
// errors and requests, in bounded lists.

export const CONSOLE_LIMIT = 300;
export const NETWORK_LIMIT = 200;
export const STACK_LIMIT = 1800;
// One entry's text is kept to this many characters: 300 entries stay small whatever is logged.
export const TEXT_LIMIT = 10000;
export const CATEGORIES = ["console", "runtime", "resource", "promise", "network", "console-eval", "updater"];

const pad = (n) => String(n).padStart(2, "0");
/** Local time of day, "hh:mm:ss". */
export const timeOfDay = (ms) => {
  const d = new Date(ms);
  return `${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}`;
};

/** One console argument as text: an error as "<name>: <message>", a string as is, a function as its source, else indented JSON or its text form. */
export function argumentText(value) {
  if (typeof value === "string") return value;
  if (value instanceof Error || (value && typeof value === "object" && typeof value.name === "string" && typeof value.message === "string" && "stack" in value)) {
    return `${value.name}: ${value.message}`;
  }
  if (typeof value === "function") {
    try {
      return Function.prototype.toString.call(value);
    } catch {
      return "function";
    }
  }
  if (value && typeof value === "object") {
    try {
      const json = JSON.stringify(value, null, 2);
      if (json !== undefined) return json;
    } catch {
      /* cycles and the like: the text form below */
    }
  }
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
}

/** A stack as one line of at most 1800 characters. */
export const collapseStack = (stack) => (typeof stack === "string" ? stack.replace(/\s+/g, " ").trim().slice(0, STACK_LIMIT) : "");

const stackOf = (args) => {
  for (const a of args) if (a && typeof a === "object" && typeof a.stack === "string") return a.stack;
  return "";
};

/** A console entry from console arguments. */
export function consoleEntry(type, args, now = Date.now()) {
  const list = Array.from(args || []);
  return normaliseEntry({ type, text: list.map(argumentText).join(" "), category: "console", stack: stackOf(list) }, now);
}

/** Fills and bounds the fields of an entry given in part. */
export function normaliseEntry(entry, now = Date.now()) {
  const type = entry.type === "debug" ? "log" : ["log", "info", "warn", "error"].includes(entry.type) ? entry.type : "log";
  const text = String(entry.text ?? "");
  return {
    type,
    text: text.length > TEXT_LIMIT ? `${text.slice(0, TEXT_LIMIT)}…` : text,
    time: entry.time || timeOfDay(now),
    category: CATEGORIES.includes(entry.category) ? entry.category : "console",
    source: String(entry.source ?? ""),
    line: entry.line ? Number(entry.line) || 0 : 0,
    column: entry.column ? Number(entry.column) || 0 : 0,
    detail: String(entry.detail ?? ""),
    stack: collapseStack(entry.stack),
  };
}

/** "category | source:line n:col m | detail", empty parts left out. */
export function entryDetail(entry) {
  const location = [entry.source, entry.line ? `line ${entry.line}` : "", entry.column ? `col ${entry.column}` : ""].filter(Boolean).join(":");
  return [entry.category, location, entry.detail].filter(Boolean).join(" | ");
}

/** The text copied for an entry: type, text, detail and stack, one per line. */
export const entryCopyText = (entry) => [entry.type, entry.text, entryDetail(entry), entry.stack].filter(Boolean).join("\n");

/** A list that keeps the newest `limit` items; `newestFirst` puts additions at the front. */
export function boundedList(limit, { newestFirst = false } = {}) {
  let items = [];
  const listeners = new Set();
  const changed = () => {
    for (const fn of listeners) fn();
  };
  return {
    add(item) {
      if (newestFirst) {
        items.unshift(item);
        if (items.length > limit) items.length = limit;
      } else {
        items.push(item);
        while (items.length > limit) items.shift();
      }
      changed();
      return item;
    },
    changed,
    clear() {
      items = [];
      changed();
    },
    get items() {
      return items;
    },
    onChange(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
  };
}

/** True when an entry matches a filter text (type, text, detail, stack; any case). */
export function matchesFilter(entry, filter) {
  const q = String(filter || "").trim().toLowerCase();
  if (!q) return true;
  return [entry.type, entry.text, entryDetail(entry), entry.stack].join("\n").toLowerCase().includes(q);
}
