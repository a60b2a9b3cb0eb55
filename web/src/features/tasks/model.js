// Tasks: the pure rules over to-do blocks (priorities, due states, filters, sorting, CSV, batch
// lines) and the edits of a page's blocks, each checked against the task it was listed as.
import { textToBlockHtml } from "../../shell/safe.js";
import { decodeEntities } from "../../editor/html-text.js";

export const PRIORITIES = ["high", "normal", "low"];
export const PRIORITY_RANK = { high: 0, normal: 1, low: 2 };
const HIGH = new Set(["high", "urgent", "critical", "p0", "p1", "important"]);
const LOW = new Set(["low", "later", "optional", "p3", "p4"]);

/** "high", "normal" or "low" from any stored or typed priority word. */
export function normalizePriority(value) {
  const word = String(value ?? "").trim().toLowerCase();
  if (HIGH.has(word)) return "high";
  if (LOW.has(word)) return "low";
  return "normal";
}

const DAY_RE = /^\d{4}-\d{2}-\d{2}$/;
/** A due date as "YYYY-MM-DD", or null. */
export const cleanDue = (value) => {
  const text = String(value ?? "").trim().slice(0, 10);
  return DAY_RE.test(text) ? text : null;
};

/** "nodate", "overdue", "today" or "upcoming" of a due date against today's local date. */
export function dueState(due, today) {
  const day = cleanDue(due);
  if (!day) return "nodate";
  if (day < today) return "overdue";
  if (day === today) return "today";
  return "upcoming";
}

export const FILTERS = ["open", "today", "overdue", "high", "upcoming", "nodate"];
export const SORTS = ["due", "priority", "created", "page"];

/** Whole minutes, at least 0; anything unreadable is 0. */
export function cleanEstimate(value) {
  const n = Math.floor(Number(value));
  return Number.isFinite(n) && n > 0 ? Math.min(n, 1_000_000) : 0;
}

/** A listed task with its fields read the way the view uses them. */
export function readTask(raw) {
  const listed = listedText(raw.text);
  return {
    ...raw,
    key: `${raw.pageId}:${raw.blockIndex}`,
    listed,
    text: decodeEntities(listed).replace(/\s+/g, " ").trim(),
    due: cleanDue(raw.due),
    priority: normalizePriority(raw.priority),
    estimate: cleanEstimate(raw.estimate),
    note: String(raw.note ?? ""),
    pageTitle: String(raw.pageTitle ?? ""),
  };
}

/** A block's text as the store lists it: tags out, white space collapsed (entities kept). */
export const listedText = (html) => String(html ?? "").replace(/<[^>]*>/g, " ").replace(/\s+/g, " ").trim();

/** Text without tags and entities, white space collapsed. */
export const plainText = (value) => decodeEntities(listedText(value)).replace(/\s+/g, " ").trim();

export function countTasks(tasks, today) {
  const counts = { open: tasks.length, today: 0, overdue: 0, upcoming: 0, nodate: 0, high: 0, minutes: 0 };
  for (const task of tasks) {
    counts[dueState(task.due, today)] += 1;
    if (task.priority === "high") counts.high += 1;
    counts.minutes += task.estimate || 0;
  }
  return counts;
}

/** Share of open tasks that are on time (today or later), in percent; 100 without tasks. */
export const onTrackPercent = (counts) => (counts.open ? Math.round(((counts.today + counts.upcoming) / counts.open) * 100) : 100);

export function filterTasks(tasks, filter, today, query = "") {
  const q = String(query ?? "").trim().toLowerCase();
  return tasks.filter((task) => {
    if (filter === "high" && task.priority !== "high") return false;
    if (["today", "overdue", "upcoming", "nodate"].includes(filter) && dueState(task.due, today) !== filter) return false;
    if (q && !task.text.toLowerCase().includes(q) && !task.pageTitle.toLowerCase().includes(q)) return false;
    return true;
  });
}

const dueKey = (task) => task.due || "9999-99-99";
const cmp = (a, b) => (a < b ? -1 : a > b ? 1 : 0);
// One collator for every comparison: String#localeCompare builds one per call.
const collator = new Intl.Collator(undefined, { numeric: true });
const byTitle = (a, b) => collator.compare(a.pageTitle, b.pageTitle);

export function sortTasks(tasks, sort) {
  const rank = (t) => PRIORITY_RANK[t.priority] ?? 1;
  const orders = {
    due: (a, b) => cmp(dueKey(a), dueKey(b)) || rank(a) - rank(b) || byTitle(a, b),
    priority: (a, b) => rank(a) - rank(b) || cmp(dueKey(a), dueKey(b)) || byTitle(a, b),
    created: (a, b) => (Number(b.created_at) || 0) - (Number(a.created_at) || 0) || cmp(dueKey(a), dueKey(b)),
    page: (a, b) => byTitle(a, b) || cmp(dueKey(a), dueKey(b)),
  };
  return [...tasks].sort(orders[sort] || orders.due);
}

/** "<h>h <m>m", "<h>h" or "<m> min". */
export function formatMinutes(minutes) {
  const total = cleanEstimate(minutes);
  const h = Math.floor(total / 60);
  const m = total % 60;
  if (h && m) return `${h}h ${m}m`;
  if (h) return `${h}h`;
  return `${m} min`;
}

// A value a spreadsheet would read as a formula starts with one of these: it is kept as text.
const FORMULA_START = /^[=+\-@\t\r]/;
const csvCell = (value) => {
  let text = String(value ?? "");
  if (FORMULA_START.test(text)) text = `'${text}`;
  return `"${text.replace(/"/g, "\"\"")}"`;
};

/** The CSV file of the open tasks. `labels` gives the words of priorities and "Untitled". */
export function tasksCsv(tasks, today, labels = {}) {
  const rows = [["Task", "Due", "State", "Priority", "Estimate", "Note", "Page"]];
  for (const task of tasks) {
    rows.push([
      task.text, task.due || "", dueState(task.due, today), labels[task.priority] || task.priority,
      task.estimate || "", plainText(task.note), task.pageTitle || labels.untitled || "Untitled",
    ]);
  }
  return rows.map((row) => row.map(csvCell).join(",")).join("\n");
}

const MARKER = /^\s*(?:[-*]\s*\[[ xX]?\]\s*|[-*]\s+|\d+[.)]\s*)/;
/** The tasks of a batch: one per non-empty line, list markers removed. */
export function batchLines(text) {
  return String(text ?? "").split(/\r?\n/).map((line) => line.replace(MARKER, "").trim()).filter(Boolean);
}

/** A new unchecked to-do block; the text is escaped into block HTML. */
export function todoBlock({ text, due = null, priority = "normal", estimate = 0, note = "" }, now) {
  const block = { type: "todo", text: textToBlockHtml(String(text ?? "").trim()), checked: false, due: cleanDue(due), priority: normalizePriority(priority), created_at: now, updated_at: now };
  const minutes = cleanEstimate(estimate);
  if (minutes) block.estimate = minutes;
  if (note) block.note = String(note);
  return block;
}

const isEmptyParagraph = (block) => block && (block.type === "p" || block.type === "paragraph" || block.type === "text")
  && !plainText(block.text);

/** The inbox's blocks with new tasks appended and its empty paragraphs dropped. */
export const appendTasks = (blocks, added) => [...blocks.filter((b) => !isEmptyParagraph(b)), ...added];

/** True when the block is still the listed task: an unchecked to-do with the same text (and creation time). */
export function blockIsTask(block, task) {
  if (!block || typeof block !== "object" || block.type !== "todo" || block.checked) return false;
  if (listedText(block.text) !== (task.listed ?? listedText(task.text))) return false;
  const created = task.created_at ?? null;
  if (created !== null && created !== undefined && block.created_at !== created) return false;
  return true;
}

/**
 * Applies operations to one page's blocks. Every operation names its task (pageId, blockIndex,
 * text, created_at) and is checked against the block first; operations on blocks that no longer
 * hold their task are left out and returned as `missing`. Kinds: "set" (fields), "complete",
 * "duplicate", "delete". Operations run from the highest index down so indexes stay valid.
 * → { blocks, applied, missing }
 */
export function applyTaskOps(blocks, ops, now) {
  const next = blocks.map((b) => (b && typeof b === "object" ? { ...b } : b));
  const missing = [];
  const valid = [];
  for (const op of ops) {
    if (blockIsTask(blocks[op.task.blockIndex], op.task)) valid.push(op);
    else missing.push(op.task);
  }
  valid.sort((a, b) => b.task.blockIndex - a.task.blockIndex);
  const deleted = new Set();
  for (const op of valid) {
    const at = op.task.blockIndex;
    if (deleted.has(at)) continue;
    if (op.kind === "delete") {
      next.splice(at, 1);
      deleted.add(at);
    } else if (op.kind === "duplicate") {
      next.splice(at + 1, 0, { ...next[at], checked: false, created_at: now, updated_at: now });
    } else if (op.kind === "complete") {
      next[at] = { ...next[at], checked: true, updated_at: now };
    } else {
      next[at] = setFields(next[at], op.fields || {}, now);
    }
  }
  return { blocks: next, applied: valid.length, missing };
}

function setFields(block, fields, now) {
  const out = { ...block, updated_at: now };
  if ("priority" in fields) out.priority = normalizePriority(fields.priority);
  if ("due" in fields) {
    const due = cleanDue(fields.due);
    if (due) out.due = due;
    else delete out.due;
  }
  if ("estimate" in fields) {
    const minutes = cleanEstimate(fields.estimate);
    if (minutes) out.estimate = minutes;
    else delete out.estimate;
  }
  if ("note" in fields) {
    const note = String(fields.note ?? "").slice(0, 4000);
    if (note.trim()) out.note = note;
    else delete out.note;
  }
  return out;
}

/** The inbox: a root page titled "Tasks", unencrypted, visible and not in the trash. */
export function findInbox(pages, isVisible) {
  return pages.find((p) => !p.parent_id && !p.deleted_at && !p.encrypted && isVisible(p)
    && String(p.title ?? "").trim().toLowerCase() === "tasks") || null;
}
