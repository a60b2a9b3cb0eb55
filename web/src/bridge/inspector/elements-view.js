// The Elements tab: the document tree with search and attribute editing, and the styles pane.
import { elementLabel, workspaceSelector } from "./selector.js";

export const MAX_ROWS = 3500;
const cut = (text, n) => {
  const chars = [...String(text ?? "")];
  return chars.length > n ? `${chars.slice(0, n).join("")}…` : chars.join("");
};
const collapse = (text) => String(text ?? "").replace(/\s+/g, " ").trim();

export const COMPUTED_PROPERTIES = ["display", "position", "z-index", "width", "height", "margin", "padding", "border", "color", "background-color",
  "font", "border-radius", "box-shadow", "overflow", "transform", "opacity", "pointer-events"];

/** True for the inspector's own nodes (panel, menu, highlight, tooltip): never drawn, picked or inspected. */
export const isInspectorNode = (node) => Boolean(node && node.nodeType === 1 && node.closest && node.closest("[data-element-inspector]"));

/**
 * Rows of a document drawn from its root: { node, depth, kind: "element" | "comment" | "text" },
 * at most `limit`; `truncated` tells whether more were left out.
 */
export function treeRows(doc, limit = MAX_ROWS) {
  const rows = [];
  let truncated = false;
  const walk = (node, depth) => {
    if (rows.length >= limit) {
      truncated = true;
      return;
    }
    if (node.nodeType === 1) {
      if (isInspectorNode(node)) return;
      rows.push({ node, depth, kind: "element" });
      for (const child of node.childNodes) {
        walk(child, depth + 1);
        if (truncated) return;
      }
    } else if (node.nodeType === 8) {
      rows.push({ node, depth, kind: "comment" });
    } else if (node.nodeType === 3 && node.textContent.trim()) {
      rows.push({ node, depth, kind: "text" });
    }
  };
  if (doc.documentElement) walk(doc.documentElement, 0);
  return { rows, truncated };
}

/** The same-origin documents: the workspace's and those of frames it can read. */
export function readableDocuments(doc) {
  const docs = [doc];
  for (const frame of doc.querySelectorAll("iframe, frame")) {
    try {
      const inner = frame.contentDocument;
      if (inner && inner.documentElement) docs.push(inner);
    } catch {
      /* another origin */
    }
  }
  return docs;
}

/** Search: a CSS selector in every readable document, else the most specific element whose text contains the words. */
export function findElement(doc, query) {
  const q = String(query ?? "").trim();
  if (!q) return null;
  for (const d of readableDocuments(doc)) {
    try {
      const hit = [...d.querySelectorAll(q)].find((el) => !isInspectorNode(el));
      if (hit) return hit;
    } catch {
      break; // not a selector: search the text
    }
  }
  const needle = q.toLowerCase();
  const holds = (el) => !isInspectorNode(el) && collapse(el.textContent).slice(0, 240).toLowerCase().includes(needle);
  for (const d of readableDocuments(doc)) {
    if (!d.body || !holds(d.body)) continue;
    let at = d.body;
    for (;;) {
      const child = [...at.children].find(holds);
      if (!child) break;
      at = child;
    }
    return at;
  }
  return null;
}

/** The lines of the technical summary. */
export function technicalSummary(el, s) {
  const win = el.ownerDocument.defaultView;
  const r = el.getBoundingClientRect();
  const cs = win.getComputedStyle(el);
  const loc = win.location;
  const text = cut(collapse(el.textContent), 240);
  const classes = [...el.classList];
  return [
    s("sumHead"),
    `URL: ${loc.pathname}${loc.search}`,
    `Selector: ${workspaceSelector(el)}`,
    `Element: ${elementLabel(el)}`,
    `${s("sumText")}: ${text || s("sumEmpty")}`,
    `${s("sumClasses")}: ${classes.length ? classes.join(" ") : s("sumNone")}`,
    `${s("sumBox")}: ${Math.round(r.width)}x${Math.round(r.height)} px, x=${Math.round(r.left)}, y=${Math.round(r.top)}`,
    `Styles: display=${cs.display}, position=${cs.position}, color=${cs.color}, background=${cs.backgroundColor}, font=${cs.fontSize} ${cs.fontFamily}`,
    `HTML: ${cut(el.outerHTML, 420)}`,
    s("sumWanted"),
  ].join("\n");
}

/** Rules of the document's style sheets that match the element, rules in grouping rules included. */
export function matchingRules(el, limit = 16) {
  const found = [];
  const visit = (rules, condition) => {
    for (const rule of rules) {
      if (found.length >= limit) return;
      if (rule.selectorText !== undefined) {
        let hit = false;
        try {
          hit = el.matches(rule.selectorText);
        } catch {
          hit = false;
        }
        if (hit) found.push({ selector: rule.selectorText, condition, declarations: declarations(rule.style) });
      } else if (rule.cssRules) {
        const inner = rule.conditionText || rule.media?.mediaText || "";
        visit(rule.cssRules, [condition, inner].filter(Boolean).join(" and "));
      }
    }
  };
  for (const sheet of el.ownerDocument.styleSheets) {
    let rules;
    try {
      rules = sheet.cssRules;
    } catch {
      continue; // unreadable sheet
    }
    if (rules) visit(rules, "");
    if (found.length >= limit) break;
  }
  return found;
}

/** [name, value] of each declaration of a style object. */
export function declarations(style) {
  const out = [];
  if (!style) return out;
  for (let i = 0; i < style.length; i += 1) {
    const name = style[i];
    out.push([name, style.getPropertyValue(name) + (style.getPropertyPriority(name) ? " !important" : "")]);
  }
  return out;
}

/**
 * Draws the Elements tab into `body`. ctx: { h, s, state, select(el), copyText(text) → Promise<boolean>, doc }.
 */
export function renderElements(body, ctx) {
  const { h, s, doc } = ctx;
  const status = h("span", { className: "ei-status" });
  const searchInput = h("input", { type: "search", className: "ei-input", placeholder: s("search"), attrs: { "aria-label": s("search") } });
  const runSearch = () => {
    const hit = findElement(doc, searchInput.value);
    if (hit) ctx.select(hit);
    else status.textContent = s("notFound");
  };
  searchInput.addEventListener("keydown", (e) => {
    if (e.key === "Enter") runSearch();
  });
  const tree = h("div", { className: "ei-tree", attrs: { role: "tree" } });
  const pane = h("div", { className: "ei-styles" });
  body.append(
    h("div", { className: "ei-bar" }, searchInput, h("button", { type: "button", className: "ei-btn", text: s("find"), on: { click: runSearch } }), status),
    h("div", { className: "ei-elements" }, tree, pane));
  drawTree(tree, ctx);
  drawStylesPane(pane, ctx);
}

function drawTree(tree, ctx) {
  const { h, s, state } = ctx;
  const target = state.target;
  const doc = target ? target.ownerDocument : ctx.doc;
  const { rows, truncated } = treeRows(doc);
  state.domNodes = [];
  let selectedRow = null;
  rows.forEach((row, index) => {
    const item = h("div", { className: `ei-row ei-${row.kind}`, attrs: { role: "treeitem", tabindex: "-1" }, dataset: { index: String(index) }, style: `padding-left:${8 + row.depth * 14}px` });
    fillRow(item, row, ctx);
    item.addEventListener("click", (e) => {
      if (e.target.closest(".ei-edit")) return;
      if (row.kind === "element") ctx.select(row.node);
    });
    state.domNodes[index] = row.node;
    if (row.node === target) {
      item.classList.add("selected");
      item.setAttribute("aria-selected", "true");
      selectedRow = item;
    }
    tree.append(item);
  });
  if (truncated) tree.append(h("div", { className: "ei-row ei-truncated", text: s("truncated", { n: rows.length }) }));
  if (selectedRow) {
    const row = selectedRow;
    ctx.win.requestAnimationFrame?.(() => {
      row.scrollIntoView?.({ block: "center" });
      row.focus({ preventScroll: true });
    });
  }
}

function fillRow(item, row, ctx) {
  const { h } = ctx;
  const node = row.node;
  while (item.firstChild) item.firstChild.remove();
  if (row.kind === "comment") {
    item.append(h("span", { className: "ei-comment-text", text: `<!-- ${cut(collapse(node.textContent), 160)} -->` }));
    return;
  }
  if (row.kind === "text") {
    item.append(h("span", { className: "ei-text-node", text: `"${cut(collapse(node.textContent), 120)}"` }));
    return;
  }
  item.append(h("span", { className: "ei-tag", text: `<${node.tagName.toLowerCase()}` }));
  for (const attr of [...node.attributes]) {
    const value = h("span", { className: "ei-attr-value", text: `"${cut(attr.value, 180)}"`, title: attr.name });
    value.addEventListener("dblclick", (e) => {
      e.stopPropagation();
      editAttribute(item, row, attr.name, ctx);
    });
    item.append(" ", h("span", { className: "ei-attr-name", text: attr.name }), "=", value);
  }
  item.append(h("span", { className: "ei-tag", text: ">" }));
  if (!node.firstElementChild && node.textContent.trim()) item.append(h("span", { className: "ei-preview", text: cut(collapse(node.textContent), 90) }));
}

function editAttribute(item, row, name, ctx) {
  const { h } = ctx;
  const node = row.node;
  const input = h("input", { className: "ei-edit ei-input", value: node.getAttribute(name) ?? "", attrs: { "aria-label": name } });
  let done = false;
  const finish = (commit) => {
    if (done) return;
    done = true;
    if (commit) {
      if (input.value === "") node.removeAttribute(name);
      else node.setAttribute(name, input.value);
    }
    fillRow(item, row, ctx);
    if (commit && node === ctx.state.target) ctx.refreshPane();
  };
  input.addEventListener("keydown", (e) => {
    e.stopPropagation();
    if (e.key === "Enter") finish(true);
    else if (e.key === "Escape") finish(false);
  });
  input.addEventListener("blur", () => finish(true));
  while (item.firstChild) item.firstChild.remove();
  item.append(h("span", { className: "ei-attr-name", text: `${name}=` }), input);
  input.focus();
  input.select();
}

/** The styles pane of the selected element. */
export function drawStylesPane(pane, ctx) {
  const { h, s, state } = ctx;
  while (pane.firstChild) pane.firstChild.remove();
  const el = state.target;
  if (!el || !el.isConnected) {
    pane.append(h("p", { className: "ei-empty", text: s("nothing") }));
    return;
  }
  const status = h("span", { className: "ei-status", attrs: { role: "status" } });
  const field = h("input", { className: "ei-input", value: workspaceSelector(el), attrs: { "aria-label": s("selectorField") } });
  const go = () => {
    let matches = [];
    try {
      matches = [...el.ownerDocument.querySelectorAll(field.value)].filter((m) => !isInspectorNode(m));
    } catch {
      matches = [];
    }
    if (!matches.length) {
      status.textContent = s("noMatch");
      return;
    }
    ctx.pendingStatus = s("matches", { n: matches.length });
    ctx.select(matches[0]);
    if (ctx.pendingStatus) {
      status.textContent = ctx.pendingStatus;
      ctx.pendingStatus = "";
    }
  };
  field.addEventListener("keydown", (e) => {
    if (e.key === "Enter") go();
  });
  const copy = async () => {
    status.textContent = (await ctx.copyText(field.value)) ? s("copied") : s("copyFailed");
  };
  pane.append(
    h("div", { className: "ei-label", text: elementLabel(el) }),
    h("div", { className: "ei-bar" }, field,
      h("button", { type: "button", className: "ei-btn", text: s("go"), on: { click: go } }),
      h("button", { type: "button", className: "ei-btn", text: s("copy"), on: { click: copy } })),
    status);
  if (ctx.pendingStatus) {
    status.textContent = ctx.pendingStatus;
    ctx.pendingStatus = "";
  }
  const styleTab = state.styleTab === "computed" ? "computed" : "styles";
  const switcher = h("div", { className: "ei-subtabs", attrs: { role: "tablist" } },
    ...[["styles", s("styles")], ["computed", s("computed")]].map(([key, label]) => h("button", {
      type: "button", className: `ei-subtab${key === styleTab ? " on" : ""}`, text: label, attrs: { role: "tab", "aria-selected": String(key === styleTab) },
      on: { click: () => {
        state.styleTab = key;
        drawStylesPane(pane, ctx);
      } },
    })));
  pane.append(switcher);
  if (styleTab === "computed") pane.append(computedTable(el, h));
  else pane.append(stylesSection(el, ctx, () => drawStylesPane(pane, ctx)));
  const summary = h("textarea", { className: "ei-summary", readOnly: true, attrs: { "aria-label": s("summary"), rows: "8" } });
  summary.value = technicalSummary(el, s);
  pane.append(h("h4", { text: s("summary") }), summary);
}

function computedTable(el, h) {
  const cs = el.ownerDocument.defaultView.getComputedStyle(el);
  return h("table", { className: "ei-table" }, h("tbody", {}, ...COMPUTED_PROPERTIES.map((p) => h("tr", {}, h("th", { text: p }), h("td", { text: cs.getPropertyValue(p) })))));
}

function stylesSection(el, ctx, redraw) {
  const { h, s } = ctx;
  const box = h("div", { className: "ei-style-rules" });
  const inline = h("div", { className: "ei-rule" }, h("div", { className: "ei-rule-head", text: `${s("inline")} { }` }));
  for (const [name, value] of declarations(el.style)) {
    const check = h("input", { type: "checkbox", checked: true, attrs: { "aria-label": name } });
    const nameField = h("input", { className: "ei-input ei-prop", value: name, attrs: { "aria-label": s("addProperty") } });
    const valueField = h("input", { className: "ei-input ei-value", value, attrs: { "aria-label": s("addValue") } });
    const apply = () => {
      el.style.removeProperty(name);
      const v = valueField.value.trim();
      if (check.checked && v && nameField.value.trim()) {
        const important = /\s*!important$/.test(v);
        el.style.setProperty(nameField.value.trim(), v.replace(/\s*!important$/, ""), important ? "important" : "");
      }
      redraw();
    };
    check.addEventListener("change", apply);
    for (const f of [nameField, valueField]) f.addEventListener("keydown", (e) => {
      if (e.key === "Enter") apply();
    });
    inline.append(h("div", { className: "ei-decl" }, check, nameField, valueField));
  }
  const newName = h("input", { className: "ei-input ei-prop", placeholder: s("addProperty"), attrs: { "aria-label": s("addProperty") } });
  const newValue = h("input", { className: "ei-input ei-value", placeholder: s("addValue"), attrs: { "aria-label": s("addValue") } });
  const add = () => {
    if (!newName.value.trim() || !newValue.value.trim()) return;
    el.style.setProperty(newName.value.trim(), newValue.value.trim());
    redraw();
  };
  for (const f of [newName, newValue]) f.addEventListener("keydown", (e) => {
    if (e.key === "Enter") add();
  });
  inline.append(h("div", { className: "ei-decl ei-add" }, h("span", { text: "+" }), newName, newValue, h("button", { type: "button", className: "ei-btn", text: s("add"), on: { click: add } })));
  box.append(inline);
  if (el.classList.length) {
    const classes = h("div", { className: "ei-rule" }, h("div", { className: "ei-rule-head", text: s("classes") }));
    for (const c of [...el.classList]) {
      const check = h("input", { type: "checkbox", checked: true, on: { change: () => {
        el.classList.remove(c);
        redraw();
      } } });
      classes.append(h("label", { className: "ei-class" }, check, h("span", { text: `.${c}` })));
    }
    box.append(classes);
  }
  const rules = matchingRules(el);
  box.append(h("div", { className: "ei-rule-head", text: s("rules") }));
  if (!rules.length) box.append(h("p", { className: "ei-empty", text: s("noRules") }));
  for (const rule of rules) {
    box.append(h("div", { className: "ei-rule" },
      h("div", { className: "ei-rule-head", text: rule.condition ? `@${rule.condition}` : "" }),
      h("div", { className: "ei-selector", text: `${rule.selector} {` }),
      ...rule.declarations.map(([n, v]) => h("div", { className: "ei-decl-ro", text: `${n}: ${v};` })),
      h("div", { text: "}" })));
  }
  return box;
}
