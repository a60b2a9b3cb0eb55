// Pure operations on table blocks: rows of cell HTML (row 0 is the header), typed columns,
// totals, sorting, spans and colours keyed "row,col", CSV and tab-separated text.
import { htmlToText } from "./html-text.js";
import { escapeHtml } from "../shell/safe.js";

export const COLUMN_TYPES = ["text", "number", "check", "date"];
export const CELL_COLOURS = ["", "red", "yellow", "green", "blue"];
const CHECKED = new Set(["x", "yes", "true", "1", "done"]);

export const emptyTable = (cols = 2, bodyRows = 1) => ({
  rows: [Array.from({ length: cols }, (_, i) => `Column ${i + 1}`), ...Array.from({ length: bodyRows }, () => Array(cols).fill(""))],
  colTypes: Array(cols).fill("text"),
  cellBg: {},
  spans: {},
});

export const isChecked = (cell) => CHECKED.has(htmlToText(cell).trim().toLowerCase());

/** A cell's number, or null when its text is not a number. */
export function cellNumber(cell) {
  const text = htmlToText(cell).trim().replace(",", ".");
  if (!text || !/^[-+]?(\d+\.?\d*|\.\d+)(e[-+]?\d+)?$/i.test(text)) return null;
  return Number(text);
}

const round2 = (n) => Math.round(n * 100) / 100;

/** For each column: null, or { sum, avg } over the body cells that parse as numbers (number columns only). */
export function totals(table) {
  const types = table.colTypes || [];
  if (!types.includes("number")) return null;
  const width = table.rows[0]?.length ?? 0;
  return Array.from({ length: width }, (_, c) => {
    if (types[c] !== "number") return null;
    const values = table.rows.slice(1).map((r) => cellNumber(r[c])).filter((n) => n !== null);
    const sum = values.reduce((a, b) => a + b, 0);
    return { sum: round2(sum), avg: values.length ? round2(sum / values.length) : 0 };
  });
}

// Re-keys a "row,col" map through a function old key → new key (or null: dropped).
function rekey(map, move) {
  const out = {};
  for (const [key, value] of Object.entries(map || {})) {
    const [r, c] = key.split(",").map(Number);
    const next = move(r, c);
    if (next) out[`${next[0]},${next[1]}`] = value;
  }
  return out;
}

/** Copy of the table with its per-cell maps re-keyed through `move(row, col)`. */
function withCells(table, rows, move, colTypes = table.colTypes) {
  return { ...table, rows, colTypes, cellBg: rekey(table.cellBg, move), spans: rekey(table.spans, move) };
}

const compareCells = (a, b) => {
  const x = cellNumber(a);
  const y = cellNumber(b);
  if (x !== null && y !== null) return x - y;
  return htmlToText(a).localeCompare(htmlToText(b), undefined, { sensitivity: "base" });
};

/** Sorts body rows by a column (ascending first, the same column again flips); colours and spans move with their rows. */
export function sortByColumn(table, col) {
  const asc = table._sortCol === col ? !table._sortAsc : true;
  const order = table.rows.slice(1).map((row, i) => ({ row, from: i + 1 }));
  order.sort((p, q) => (asc ? 1 : -1) * compareCells(p.row[col], q.row[col]) || p.from - q.from);
  const newIndex = new Map(order.map((o, i) => [o.from, i + 1]));
  const rows = [table.rows[0], ...order.map((o) => o.row)];
  return { ...withCells(table, rows, (r, c) => [r === 0 ? 0 : newIndex.get(r), c]), _sortCol: col, _sortAsc: asc };
}

export function addRow(table) {
  const width = table.rows[0]?.length ?? 1;
  return { ...table, rows: [...table.rows, Array(width).fill("")] };
}

export function addColumn(table, header = `Column ${(table.rows[0]?.length ?? 0) + 1}`) {
  const width = table.rows[0]?.length ?? 0;
  const rows = table.rows.map((r, i) => [...r, i === 0 ? header : ""]);
  return { ...table, rows, colTypes: [...(table.colTypes || Array(width).fill("text")), "text"] };
}

/** Removes a body row (refused while the table has two rows or fewer). */
export function deleteRow(table, row) {
  if (table.rows.length <= 2 || row < 1 || row >= table.rows.length) return table;
  const rows = table.rows.filter((_, i) => i !== row);
  return withCells(table, rows, (r, c) => (r === row ? null : [r > row ? r - 1 : r, c]));
}

/** Removes a column (refused for the last one); spans crossing it shrink. */
export function deleteColumn(table, col) {
  const width = table.rows[0]?.length ?? 0;
  if (width <= 1 || col < 0 || col >= width) return table;
  const rows = table.rows.map((r) => r.filter((_, i) => i !== col));
  const colTypes = (table.colTypes || []).filter((_, i) => i !== col);
  const next = withCells(table, rows, (r, c) => (c === col ? null : [r, c > col ? c - 1 : c]), colTypes);
  // A span that covered the removed column loses one; cells it absorbed beyond stay absorbed.
  for (const [key, span] of Object.entries(table.spans || {})) {
    const [r, c] = key.split(",").map(Number);
    if (c < col && span > 1 && c + span > col) {
      next.spans[`${r},${c}`] = span - 1;
    }
    if (c === col && span > 1) {
      // The covering cell is gone: the cells it hid are shown again.
      for (let k = 1; k < span; k += 1) delete next.spans[`${r},${c + k - 1}`];
    }
  }
  for (const [key, span] of Object.entries(next.spans)) if (span === 1) delete next.spans[key];
  return next;
}

/** Span of a cell: 1 by default, 0 when absorbed. */
export const spanOf = (table, r, c) => {
  const v = table.spans?.[`${r},${c}`];
  return v === undefined ? 1 : v;
};

/** Merges a cell with the next drawn cell on its right; null when that is impossible. */
export function mergeRight(table, r, c) {
  const width = table.rows[0]?.length ?? 0;
  const span = spanOf(table, r, c);
  if (span === 0) return null; // the cell is itself absorbed
  const target = c + span;
  if (target >= width) return null; // nothing on the right
  const targetSpan = spanOf(table, r, target);
  if (targetSpan === 0) return null;
  const spans = { ...(table.spans || {}) };
  spans[`${r},${c}`] = span + targetSpan;
  spans[`${r},${target}`] = 0;
  return { ...table, spans };
}

/** Sets or clears a cell colour. */
export function setCellColour(table, r, c, colour) {
  const cellBg = { ...(table.cellBg || {}) };
  if (colour) cellBg[`${r},${c}`] = colour;
  else delete cellBg[`${r},${c}`];
  return { ...table, cellBg };
}

/** Body row indexes visible under a filter (case-insensitive text match). */
export function visibleRows(table, filter) {
  const q = String(filter ?? "").trim().toLowerCase();
  const all = table.rows.map((_, i) => i).slice(1);
  if (!q) return all;
  return all.filter((i) => table.rows[i].some((cell) => htmlToText(cell).toLowerCase().includes(q)));
}

// Cells a spreadsheet would run as a formula.
const FORMULA = /^[=+\-@]/;

/** "tableau.csv" text: BOM, quoted cells of plain text separated by ";", formula-looking cells defused. */
export function tableCsv(table) {
  const quote = (cell) => {
    let text = htmlToText(cell);
    if (FORMULA.test(text)) text = `'${text}`;
    return `"${text.replace(/"/g, '""')}"`;
  };
  return `\uFEFF${table.rows.map((r) => r.map(quote).join(";")).join("\n")}`;
}

const MAX_PASTE_ROWS = 1000;
const MAX_PASTE_COLS = 100;

/** Rows of tab-separated text (lines × tab fields, bounded), or null when it is not one. */
export function parseTsv(text) {
  const value = String(text ?? "").replace(/\r\n?/g, "\n").replace(/\n$/, "");
  if (!value.includes("\t") || !value.includes("\n")) return null;
  const lines = value.split("\n").slice(0, MAX_PASTE_ROWS);
  const width = Math.min(MAX_PASTE_COLS, Math.max(...lines.map((l) => l.split("\t").length)));
  return lines.map((l) => {
    const cells = l.split("\t").slice(0, width);
    while (cells.length < width) cells.push("");
    return cells;
  });
}

/** Plain-text rows pasted from cell (r, c) on: cells escaped, the table grown to fit. */
export function pasteCells(table, r, c, rows) {
  let next = { ...table, rows: table.rows.map((row) => row.slice()), colTypes: [...(table.colTypes || [])] };
  const needWidth = c + Math.max(...rows.map((row) => row.length));
  while ((next.rows[0]?.length ?? 0) < needWidth) next = { ...addColumn(next), rows: addColumn(next).rows.map((row) => row.slice()) };
  while (next.rows.length < r + rows.length) next = { ...addRow(next), rows: addRow(next).rows.map((row) => row.slice()) };
  rows.forEach((row, i) => row.forEach((cell, j) => {
    next.rows[r + i][c + j] = escapeHtml(cell);
  }));
  return next;
}
