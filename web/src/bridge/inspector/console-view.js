// The Console tab: recorded entries with a filter, copy on click, and a prompt that reads
// property paths of the workspace window.
import { argumentText, entryCopyText, entryDetail, matchesFilter } from "./records.js";
import { parsePath, readPath } from "./path-reader.js";

/**
 * Runs one prompt line: records "> line", then the value read (awaited) or the refusal;
 * `refusal` is the interface's sentence for a line that is not a property path.
 */
export async function runPrompt(win, record, line, refusal) {
  const expression = String(line ?? "").trim();
  if (!expression) return;
  record({ type: "log", text: `> ${expression}`, category: "console-eval" });
  const read = readPath(win, expression);
  if (!read.ok) {
    const text = refusal && !parsePath(expression) ? refusal : read.error;
    record({ type: "error", text, category: "console-eval" });
    return;
  }
  try {
    const value = read.value && typeof read.value.then === "function" ? await read.value : read.value;
    record({ type: "info", text: argumentText(value), category: "console-eval" });
  } catch (error) {
    record({ type: "error", text: argumentText(error), category: "console-eval", stack: error?.stack });
  }
}

/** ctx: { h, s, state, win, recorder, copyText } */
export function renderConsole(body, ctx) {
  const { h, s, state, recorder } = ctx;
  const filter = h("input", { type: "search", className: "ei-input", placeholder: s("consoleFilter"), value: state.consoleFilter || "", attrs: { "aria-label": s("consoleFilter") } });
  const count = h("span", { className: "ei-count" });
  const list = h("div", { className: "ei-console-list", attrs: { role: "log" } });
  const draw = () => {
    const all = recorder.console.items;
    const shown = all.filter((e) => matchesFilter(e, state.consoleFilter));
    count.textContent = `${shown.length}/${all.length}`;
    while (list.firstChild) list.firstChild.remove();
    if (!shown.length) {
      list.append(h("p", { className: "ei-empty", text: s("noMessages") }));
      return;
    }
    for (const entry of shown) {
      const row = h("div", { className: `ei-entry ei-${entry.type}`, attrs: { tabindex: "0", role: "button" } },
        h("span", { className: "ei-entry-type", text: entry.type }),
        h("span", { className: "ei-entry-time", text: entry.time }),
        h("div", { className: "ei-entry-text", text: entry.text }),
        h("div", { className: "ei-entry-detail", text: entryDetail(entry) }),
        entry.stack ? h("div", { className: "ei-entry-stack", text: entry.stack }) : null);
      const copy = async () => {
        await ctx.copyText(entryCopyText(entry));
        row.classList.add("copied");
        ctx.win.setTimeout(() => row.classList.remove("copied"), 900);
      };
      row.addEventListener("click", copy);
      row.addEventListener("keydown", (e) => {
        if (e.key === "Enter" || e.key === " ") {
          e.preventDefault();
          copy();
        }
      });
      list.append(row);
    }
    list.scrollTop = list.scrollHeight;
  };
  filter.addEventListener("input", () => {
    state.consoleFilter = filter.value;
    draw();
  });
  const prompt = h("input", { className: "ei-input ei-prompt", placeholder: s("prompt"), attrs: { "aria-label": s("prompt"), spellcheck: "false", autocomplete: "off" } });
  prompt.addEventListener("keydown", (e) => {
    if (e.key !== "Enter") return;
    const line = prompt.value;
    prompt.value = "";
    runPrompt(ctx.win, recorder.record, line, s("pathsOnly"));
  });
  body.append(
    h("div", { className: "ei-bar" }, filter, h("button", { type: "button", className: "ei-btn", text: s("clear"), on: { click: () => recorder.console.clear() } }), count),
    list,
    prompt);
  draw();
  return { redraw: draw, focus: () => prompt.focus() };
}
