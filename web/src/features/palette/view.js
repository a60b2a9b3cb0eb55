// The palette's view: the field, the hints and the list of entries. Everything from a page (title,
// snippet, icon) is drawn as text.

/**
 * buildPaletteView(ctx, s, { onInput, onKey, onChoose, onHint, onRemoveSaved }) → { root, input, draw, select }.
 * draw({ entries, selected }) replaces the list; select(index) moves the highlight.
 */
export function buildPaletteView(ctx, s, handlers) {
  const { h } = ctx;
  const input = h("input", {
    id: "paletteInput",
    className: "palette-field",
    type: "search",
    placeholder: s("placeholder"),
    attrs: { "aria-label": s("fieldLabel"), autocomplete: "off", spellcheck: "false", role: "combobox", "aria-expanded": "true", "aria-controls": "paletteList" },
    on: {
      input: () => handlers.onInput(input.value),
      keydown: (e) => handlers.onKey(e),
    },
  });
  const hint = (label, query) => h("button", { className: "palette-hint", type: "button", text: label, on: { click: () => handlers.onHint(query) } });
  const hints = h("div", { className: "palette-hints" },
    hint(s("hintWords"), s("hintWordsQuery")),
    hint(s("hintTag"), s("hintTag")),
    hint(s("hintStatus"), s("hintStatus")));
  const list = h("ul", { id: "paletteList", className: "palette-list", attrs: { role: "listbox", "aria-label": s("resultsLabel") } });
  const empty = h("p", { className: "palette-nothing hidden", text: s("nothing") });
  const root = h("div", { className: "palette-view" }, input, hints, list, empty);
  let rows = [];

  function select(index) {
    rows.forEach((row, i) => {
      const on = i === index;
      row.classList.toggle("selected", on);
      row.setAttribute("aria-selected", on ? "true" : "false");
      if (on) {
        input.setAttribute("aria-activedescendant", row.id);
        row.scrollIntoView?.({ block: "nearest" });
      }
    });
  }

  function draw({ entries, selected }) {
    ctx.clear(list);
    rows = entries.map((entry, i) => {
      const remove = entry.target.type === "saved"
        ? h("button", {
          className: "palette-remove",
          type: "button",
          text: "×",
          attrs: { "aria-label": s("removeSaved"), title: s("removeSaved") },
          on: { click: (e) => { e.stopPropagation(); handlers.onRemoveSaved(entry.target.query); } },
        })
        : null;
      return h("li", {
        id: `palette-entry-${i}`,
        className: `palette-entry${entry.target.type === "info" ? " inert" : ""}`,
        attrs: { role: "option", "aria-selected": "false" },
        dataset: { kind: entry.target.type },
        on: {
          click: () => handlers.onChoose(entry, i),
          mousemove: () => {
            if (!rows[i]?.classList.contains("selected")) handlers.onPoint(i);
          },
        },
      },
      h("span", { className: "palette-icon", text: entry.icon || "" }),
      h("span", { className: "palette-main" },
        h("span", { className: "palette-label", text: entry.label }),
        entry.snippet ? h("span", { className: "palette-snippet", text: entry.snippet }) : null),
      h("span", { className: "palette-kind", text: entry.sub }),
      remove);
    });
    list.append(...rows);
    // Only the offer to save the query: nothing was found, say so (and how to search).
    empty.classList.toggle("hidden", entries.some((e) => e.target.type !== "save"));
    select(selected);
  }

  return { root, input, draw, select };
}
