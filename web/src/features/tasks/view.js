// The Tasks page: summary, compose and batch entry, filters, search, sorting, rows with inline
// edits, bulk actions and CSV export. Every change goes through the checked page edits.
import { STRINGS } from "./tasks-strings.js";
import {
  readTask, countTasks, onTrackPercent, filterTasks, sortTasks, formatMinutes, dueState, tasksCsv, batchLines,
  FILTERS, SORTS, PRIORITIES,
} from "./model.js";
import { addDays } from "../../shell/dates.js";

const FILTER_WORDS = { open: "all", today: "today", overdue: "late", high: "high", upcoming: "next", nodate: "noDate" };
const SORT_WORDS = { due: "sortDue", priority: "sortPriority", created: "sortCreated", page: "sortPage" };

export function createTasksView(ctx, { edits, listTasks, openPage }) {
  const { h, clear, storage } = ctx;
  const s = ctx.strings(STRINGS);
  const plural = (n, one, many) => s(n === 1 ? one : many, { n });
  const state = {
    tasks: [],
    filter: FILTERS.includes(storage.readText("taskFilter")) ? storage.readText("taskFilter") : "open",
    sort: SORTS.includes(storage.readText("taskSort")) ? storage.readText("taskSort") : "due",
    query: "",
    selected: new Set(),
    busy: false,
  };
  let parts = null;

  const shortDate = (day) => {
    const [y, m, d] = day.split("-").map(Number);
    try {
      return new Intl.DateTimeFormat(ctx.CV.currentLang() || "en", { month: "short", day: "numeric" }).format(new Date(y, m - 1, d, 12));
    } catch {
      return day;
    }
  };
  const dueLabel = (due, today) => {
    const st = dueState(due, today);
    if (st === "nodate") return s("noDate");
    if (st === "today") return s("today");
    if (st === "overdue") return s("lateOn", { date: shortDate(due) });
    return shortDate(due);
  };
  const priorityWord = (p) => s(p);

  async function load() {
    let raw = [];
    try {
      const answer = await listTasks();
      raw = Array.isArray(answer) ? answer : [];
    } catch {
      raw = [];
    }
    state.tasks = raw.map(readTask);
    const keys = new Set(state.tasks.map((t) => t.key));
    for (const key of state.selected) if (!keys.has(key)) state.selected.delete(key);
  }

  function visibleTasks(today) {
    return sortTasks(filterTasks(state.tasks, state.filter, today, state.query), state.sort);
  }

  /** Runs operations, tells what could not be done, then reads and draws again. */
  async function run(ops) {
    if (!ops.length) return;
    state.busy = true;
    try {
      const result = await edits.apply(ops);
      if (result.missing.length === 1 && !result.errors.length) ctx.toast(s("notFound"));
      else if (result.missing.length > 1) ctx.toast(s("notFoundMany", { n: result.missing.length }));
      for (const error of result.errors) ctx.toast(s(error));
    } catch (error) {
      ctx.toast(error?.message || String(error));
    } finally {
      state.busy = false;
    }
    await refresh();
  }

  const selectedTasks = () => state.tasks.filter((t) => state.selected.has(t.key));

  function summary(counts) {
    const late = counts.overdue ? plural(counts.overdue, "lateOne", "lateMany") : s("nothingLate");
    const percent = onTrackPercent(counts);
    return h("section", { className: "tasks-summary" },
      h("div", { className: "tasks-summary-text" },
        h("strong", { className: "tasks-open-count", text: plural(counts.open, "openOne", "openMany") }),
        h("span", { className: `tasks-late-line${counts.overdue ? " is-late" : ""}`, text: late }),
        counts.minutes ? h("span", { className: "muted tasks-estimate-total", text: s("estimated", { time: formatMinutes(counts.minutes) }) }) : null),
      h("div", { className: "tasks-meter", attrs: { role: "meter", "aria-valuemin": "0", "aria-valuemax": "100", "aria-valuenow": String(percent), "aria-label": s("onTrack", { n: percent }) } },
        h("div", { className: "tasks-meter-fill", style: `width: ${percent}%` })),
      h("span", { className: "muted tasks-meter-label", text: s("onTrack", { n: percent }) }));
  }

  function filterBar(counts) {
    return h("div", { className: "tasks-filters", attrs: { role: "tablist" } },
      ...FILTERS.map((filter) => h("button", {
        className: `btn small tasks-filter${state.filter === filter ? " active" : ""}`,
        dataset: { filter },
        attrs: { role: "tab", "aria-selected": state.filter === filter ? "true" : "false" },
        on: { click: () => { state.filter = filter; storage.writeText("taskFilter", filter); draw(); } },
      }, h("span", { text: s(FILTER_WORDS[filter]) }), h("span", { className: "tasks-count", text: String(counts[filter]) }))));
  }

  function bulkBar(today) {
    const chosen = selectedTasks();
    if (!chosen.length) return null;
    const setAll = (fields) => run(chosen.map((task) => ({ task, kind: "set", fields })));
    const button = (label, onClick, extra = "") => h("button", { className: `btn small ${extra}`.trim(), text: label, on: { click: onClick } });
    return h("div", { className: "tasks-bulk", attrs: { role: "toolbar" } },
      h("strong", { text: s("selected", { n: chosen.length }) }),
      button(s("done"), () => run(chosen.map((task) => ({ task, kind: "complete" })))),
      button(s("today"), () => setAll({ due: today })),
      button(s("tomorrow"), () => setAll({ due: addDays(today, 1) })),
      button(s("nextWeek"), () => setAll({ due: addDays(today, 7) })),
      button(s("clearDate"), () => setAll({ due: null })),
      ...PRIORITIES.map((p) => button(priorityWord(p), () => setAll({ priority: p }))),
      button(s("delete"), async () => {
        const ok = await ctx.confirm(plural(chosen.length, "deleteSelectedOne", "deleteSelectedMany"), { title: s("deleteSelectedTitle"), okText: s("delete"), cancelText: s("cancel"), danger: true });
        if (ok) run(chosen.map((task) => ({ task, kind: "delete" })));
      }, "danger"),
      button(s("clearSelection"), () => { state.selected.clear(); draw(); }));
  }

  function row(task, today) {
    const st = dueState(task.due, today);
    const text = task.text || s("untitledTask");
    const one = (kind, fields) => run([{ task, kind, fields }]);
    const select = h("input", { type: "checkbox", className: "tasks-select", checked: state.selected.has(task.key), attrs: { "aria-label": s("select") },
      on: { change: (e) => { if (e.target.checked) state.selected.add(task.key); else state.selected.delete(task.key); draw(); } } });
    const done = h("input", { type: "checkbox", className: "tasks-done", attrs: { "aria-label": s("complete"), title: s("complete") },
      on: { change: () => one("complete") } });
    const priority = h("select", { className: "tasks-priority", attrs: { "aria-label": s("priority") }, on: { change: (e) => one("set", { priority: e.target.value }) } },
      ...PRIORITIES.map((p) => h("option", { value: p, text: priorityWord(p), selected: p === task.priority })));
    const due = h("input", { type: "date", className: "tasks-due", value: task.due || "", attrs: { "aria-label": s("dueDate") },
      on: { change: (e) => one("set", { due: e.target.value || null }) } });
    const estimate = h("input", { type: "number", className: "tasks-estimate", min: "0", step: "5", value: task.estimate ? String(task.estimate) : "", attrs: { "aria-label": s("estimate"), placeholder: s("minutes") },
      on: { change: (e) => one("set", { estimate: e.target.value }) } });
    const note = h("input", { type: "text", className: "tasks-note", value: task.note, attrs: { "aria-label": s("note"), placeholder: s("notePlaceholder") },
      on: { change: (e) => one("set", { note: e.target.value }) } });
    const remove = h("button", { className: "btn small danger tasks-delete", text: "\u00d7", attrs: { "aria-label": s("deleteTask"), title: s("deleteTask") },
      on: { click: async () => {
        const shown = text.length > 80 ? `${text.slice(0, 80)}\u2026` : text;
        if (await ctx.confirm(s("deleteQuestion", { text: shown }), { title: s("deleteTask"), okText: s("delete"), cancelText: s("cancel"), danger: true })) one("delete");
      } } });
    return h("li", { className: `tasks-row is-${st} priority-${task.priority}`, dataset: { key: task.key } },
      h("div", { className: "tasks-row-main" },
        select, done,
        h("span", { className: "tasks-text", text }),
        h("button", { className: "btn small ghost tasks-page", text: task.pageTitle || s("untitled"), attrs: { title: s("openPage", { title: task.pageTitle || s("untitled") }) },
          on: { click: () => openPage(task.pageId) } }),
        priority,
        h("label", { className: "tasks-due-wrap" }, due, h("span", { className: `tasks-due-label is-${st}`, text: dueLabel(task.due, today) })),
        remove),
      h("details", { className: "tasks-details" },
        h("summary", { text: s("details") }),
        h("div", { className: "tasks-details-body" },
          estimate, note,
          h("button", { className: "btn small", text: s("plus1"), on: { click: () => one("set", { due: addDays(today, 1) }) } }),
          h("button", { className: "btn small", text: s("plus7"), on: { click: () => one("set", { due: addDays(today, 7) }) } }),
          h("button", { className: "btn small", text: s("clearDate"), on: { click: () => one("set", { due: null }) } }),
          h("button", { className: "btn small", text: s("duplicate"), on: { click: () => one("duplicate") } }))));
  }

  function list(today) {
    const shown = visibleTasks(today);
    if (!shown.length) {
      return h("div", { className: "tasks-empty" }, h("strong", { text: s("emptyTitle") }), h("p", { className: "muted", text: s("emptyHint") }));
    }
    return h("ul", { className: "tasks-list" }, ...shown.map((task) => row(task, today)));
  }

  function draw() {
    if (!parts) return;
    const today = ctx.today();
    const counts = countTasks(state.tasks, today);
    clear(parts.summary).append(summary(counts));
    clear(parts.filters).append(filterBar(counts));
    const bulk = bulkBar(today);
    clear(parts.bulk);
    if (bulk) parts.bulk.append(bulk);
    clear(parts.list).append(list(today));
  }

  async function refresh() {
    await load();
    draw();
  }

  /** A due-date field with "Today" and "Tomorrow" shortcuts, a priority and an estimate. */
  function entryFields(prefix) {
    const due = h("input", { type: "date", className: `${prefix}-due`, attrs: { "aria-label": s("dueDate") } });
    const priority = h("select", { className: `${prefix}-priority`, attrs: { "aria-label": s("priority") } },
      ...PRIORITIES.map((p) => h("option", { value: p, text: priorityWord(p), selected: p === "normal" })));
    const estimate = h("input", { type: "number", min: "0", step: "5", className: `${prefix}-estimate`, attrs: { "aria-label": s("estimate"), placeholder: s("minutes") } });
    const nodes = [
      due,
      h("button", { className: "btn small", text: s("today"), type: "button", on: { click: () => { due.value = ctx.today(); } } }),
      h("button", { className: "btn small", text: s("tomorrow"), type: "button", on: { click: () => { due.value = addDays(ctx.today(), 1); } } }),
      priority, estimate,
    ];
    return { nodes, read: () => ({ due: due.value || null, priority: priority.value, estimate: estimate.value }), reset: () => { due.value = ""; priority.value = "normal"; estimate.value = ""; } };
  }

  async function addEntries(entries, { onDone } = {}) {
    const result = await edits.add(entries);
    if (result.error) {
      ctx.toast(s(result.error));
      return;
    }
    if (!result.added) return;
    ctx.toast(plural(result.added, "addedOne", "addedMany"));
    onDone?.();
    if (result.created) await ctx.CV.loadTree();
    await refresh();
  }

  function compose() {
    const text = h("input", { type: "text", className: "tasks-compose-text", attrs: { placeholder: s("composePlaceholder"), "aria-label": s("composePlaceholder") } });
    const fields = entryFields("tasks-compose");
    const submit = () => {
      const value = text.value.trim();
      if (!value) return;
      addEntries([{ text: value, ...fields.read() }], { onDone: () => { text.value = ""; fields.reset(); text.focus(); } });
    };
    text.addEventListener("keydown", (e) => {
      if (e.key === "Enter" && !e.isComposing) {
        e.preventDefault();
        submit();
      }
    });
    const lines = h("textarea", { className: "tasks-batch-text", attrs: { placeholder: s("batchPlaceholder"), "aria-label": s("batchPlaceholder"), rows: "5" } });
    const batchFields = entryFields("tasks-batch");
    const batch = h("div", { className: "tasks-batch hidden" }, lines,
      h("div", { className: "tasks-compose-row" }, ...batchFields.nodes,
        h("button", { className: "btn primary small tasks-batch-add", text: s("addLines"), on: { click: () => {
          const entries = batchLines(lines.value).map((line) => ({ text: line, ...batchFields.read() }));
          addEntries(entries, { onDone: () => { lines.value = ""; batchFields.reset(); } });
        } } })));
    return h("section", { className: "tasks-compose" },
      h("div", { className: "tasks-compose-row" }, text, ...fields.nodes,
        h("button", { className: "btn primary small tasks-add", text: s("add"), on: { click: submit } }),
        h("button", { className: "btn small tasks-batch-toggle", text: s("batch"), on: { click: () => batch.classList.toggle("hidden") } })),
      batch);
  }

  function toolbar() {
    const search = h("input", { type: "search", className: "tasks-search", attrs: { placeholder: s("search"), "aria-label": s("search") },
      on: { input: (e) => { state.query = e.target.value; draw(); } } });
    const sort = h("select", { className: "tasks-sort", attrs: { "aria-label": s("sortLabel") }, on: { change: (e) => { state.sort = e.target.value; storage.writeText("taskSort", state.sort); draw(); } } },
      ...SORTS.map((key) => h("option", { value: key, text: s(SORT_WORDS[key]), selected: key === state.sort })));
    return h("div", { className: "tasks-toolbar" }, search, sort,
      h("button", { className: "btn small tasks-select-visible", text: s("selectVisible"), on: { click: () => {
        for (const task of visibleTasks(ctx.today())) state.selected.add(task.key);
        draw();
      } } }),
      h("button", { className: "btn small tasks-export", text: s("exportCsv"), on: { click: exportCsv } }));
  }

  function exportCsv() {
    const labels = { high: priorityWord("high"), normal: priorityWord("normal"), low: priorityWord("low"), untitled: s("untitled") };
    const csv = tasksCsv(sortTasks(state.tasks, state.sort), ctx.today(), labels);
    const { win, doc } = ctx;
    const url = win.URL.createObjectURL(new win.Blob([csv], { type: "text/csv" }));
    const a = h("a", { href: url, download: "tasks.csv", className: "hidden" });
    doc.body.append(a);
    a.click();
    a.remove();
    ctx.setTimeout(() => win.URL.revokeObjectURL(url), 10000);
  }

  async function open() {
    parts = {
      summary: h("div", { className: "tasks-summary-slot" }),
      filters: h("div", { className: "tasks-filters-slot" }),
      bulk: h("div", { className: "tasks-bulk-slot" }),
      list: h("div", { className: "tasks-list-slot" }),
    };
    const body = h("div", { className: "tasks-page" }, parts.summary, compose(), parts.filters, toolbar(), parts.bulk, parts.list);
    ctx.openToolPage(s("title"), s("subtitle"), body, { className: "tasks-view", noRoute: true });
    ctx.CV.setAppRoute("/tasks");
    await refresh();
    return body;
  }

  return { open, refresh, state };
}
