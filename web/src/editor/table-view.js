// The table block's view: cells, typed columns, totals row and the bar under the table.
import {
  COLUMN_TYPES, CELL_COLOURS, totals, isChecked, spanOf, visibleRows, sortByColumn, addRow, addColumn,
  deleteRow, deleteColumn, mergeRight, setCellColour, tableCsv, parseTsv, pasteCells,
} from "./table-ops.js";

const TYPE_LABELS = { text: "typeText", number: "typeNumber", check: "typeCheck", date: "typeDate" };

export function renderTable(block, env) {
  const { h, s } = env;
  if (!Array.isArray(block.rows) || !block.rows.length) Object.assign(block, { rows: [[s("column", { n: 1 }), s("column", { n: 2 })], ["", ""]], colTypes: ["text", "text"], cellBg: {}, spans: {} });
  const width = block.rows[0].length;
  if (!Array.isArray(block.colTypes) || block.colTypes.length !== width) block.colTypes = Array.from({ length: width }, (_, i) => (COLUMN_TYPES.includes(block.colTypes?.[i]) ? block.colTypes[i] : "text"));
  let selected = block._sel && block._sel[0] < block.rows.length && block._sel[1] < width ? block._sel : [0, 0];

  /** Replaces the table's data with the result of a pure operation, as one undo step. */
  const apply = (next) => {
    if (!next) return false;
    env.change(() => {
      Object.assign(block, next);
    });
    return true;
  };

  const shown = new Set([0, ...visibleRows(block, block._filter)]);
  const tableEl = h("table", { className: "table-grid" });
  const tbody = h("tbody");
  block.rows.forEach((row, r) => {
    if (!shown.has(r)) return;
    const tr = h("tr");
    row.forEach((cell, c) => {
      const span = spanOf(block, r, c);
      if (span === 0) return;
      const type = block.colTypes[c];
      const td = h(r === 0 ? "th" : "td", { dataset: { row: String(r), col: String(c) } });
      if (span > 1) td.colSpan = span;
      const bg = block.cellBg?.[`${r},${c}`];
      if (bg && CELL_COLOURS.includes(bg)) td.classList.add(`bg-${bg}`);
      if (type === "number") td.classList.add("num");
      if (r > 0 && type === "check") {
        td.append(h("input", { type: "checkbox", checked: isChecked(cell), attrs: { "aria-label": s("typeCheck") },
          on: { change: (e) => env.change(() => { block.rows[r][c] = e.target.checked ? "x" : ""; }) } }));
      } else if (r > 0 && type === "date") {
        td.append(h("input", { type: "date", value: /^\d{4}-\d{2}-\d{2}$/.test(cell) ? cell : "",
          on: { change: (e) => env.change(() => { block.rows[r][c] = e.target.value; }, { render: false }) } }));
      } else {
        const proxy = { text: cell };
        const area = env.text(proxy, "text", { className: "cell-text" });
        area.classList.remove("block-text");
        area.addEventListener("input", () => { block.rows[r][c] = proxy.text; });
        td.append(area);
        // Tab-separated text pasted into a cell fills the cells from there, growing the table.
        td.addEventListener("paste", (e) => {
          const rows = parseTsv(e.clipboardData?.getData("text/plain"));
          if (!rows) return;
          e.preventDefault();
          e.stopPropagation();
          apply(pasteCells(block, r, c, rows));
        }, true);
      }
      td.addEventListener("focusin", () => {
        selected = [r, c];
        block._sel = selected;
        for (const el of tableEl.querySelectorAll(".cell-selected")) el.classList.remove("cell-selected");
        td.classList.add("cell-selected");
        typeSelect.value = block.colTypes[c];
      });
      if (r === 0) td.addEventListener("dblclick", () => apply(sortByColumn(block, c)));
      tr.append(td);
    });
    tbody.append(tr);
  });
  const sums = totals(block);
  if (sums) {
    tbody.append(h("tr", { className: "totals-row" }, ...sums.map((t) => h("td", { className: "num", text: t ? s("totals", { sum: t.sum, avg: t.avg }) : "" }))));
  }
  tableEl.append(tbody);

  const typeSelect = h("select", { attrs: { "aria-label": s("colType") },
    on: { change: (e) => env.change(() => { block.colTypes[selected[1]] = e.target.value; }) } },
  ...COLUMN_TYPES.map((t) => h("option", { value: t, text: s(TYPE_LABELS[t]), selected: block.colTypes[selected[1]] === t })));

  const filter = h("input", { className: "table-filter", value: String(block._filter || ""), placeholder: s("filter"), attrs: { "aria-label": s("filter") } });
  let filterTimer = null;
  filter.addEventListener("input", () => {
    env.win.clearTimeout(filterTimer);
    filterTimer = env.win.setTimeout(() => {
      block._filter = filter.value;
      const row = filter.closest(".block");
      const index = row ? Number(row.dataset.index) : -1;
      env.change(() => {}, { render: true });
      const again = env.doc.querySelector(`#blocks .block[data-index="${index}"] .table-filter`);
      if (again) {
        again.focus();
        again.setSelectionRange(again.value.length, again.value.length);
      }
    }, 350);
  });

  const bar = h("div", { className: "table-bar" },
    h("button", { className: "btn small", text: s("addRow"), on: { click: () => apply(addRow(block)) } }),
    h("button", { className: "btn small", text: s("addCol"), on: { click: () => apply(addColumn(block, s("column", { n: width + 1 }))) } }),
    block.rows.length > 2 ? h("button", { className: "btn small", text: s("deleteRow"), on: { click: () => apply(deleteRow(block, Math.max(1, selected[0]))) } }) : null,
    width > 1 ? h("button", { className: "btn small", text: s("deleteCol"), on: { click: () => apply(deleteColumn(block, selected[1])) } }) : null,
    typeSelect,
    h("button", { className: "btn small", text: s("mergeRight"), on: { click: () => {
      if (!apply(mergeRight(block, selected[0], selected[1]))) env.toast(s("mergeRefused"));
    } } }),
    ...CELL_COLOURS.map((colour) => h("button", { className: `swatch ${colour ? `bg-${colour}` : "swatch-none"}`, title: colour || s("noColour"), attrs: { "aria-label": colour || s("noColour") },
      on: { click: () => apply(setCellColour(block, selected[0], selected[1], colour)) } })),
    filter,
    h("button", { className: "btn small", text: s("csv"), on: { click: () => env.download("tableau.csv", "text/csv;charset=utf-8", tableCsv(block)) } }));

  return h("div", { className: "table-body" }, h("div", { className: "table-scroll" }, tableEl), bar);
}
