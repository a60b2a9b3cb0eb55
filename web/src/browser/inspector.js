// Page inspector of the browser panel: a captured copy of the tab's page, parsed inert with
// DOMParser and shown as rows of text. Nothing of the capture is ever inserted as live markup.
import { h, clear } from "../shell/dom.js";

const MAX_ROWS = 1600;
const MAX_DEPTH = 18;
const cut = (text, n) => [...String(text ?? "")].slice(0, n).join("");

/** The label of a node row: "#text …" or the tag with up to five attributes. */
export function nodeLabel(node) {
  if (node.nodeType === 3) return `#text ${cut(node.textContent.trim(), 70)}`;
  const attrs = [...node.attributes].slice(0, 5).map((a) => `${a.name}="${cut(a.value, 60)}"`);
  return [node.tagName.toLowerCase(), ...attrs].join(" ");
}

/** Rows depth first: elements and non-blank text nodes, at most 1600, depth capped at 18. */
export function inspectorRows(root) {
  const rows = [];
  const walk = (node, depth) => {
    for (const child of node.childNodes) {
      if (rows.length >= MAX_ROWS) return;
      if (child.nodeType === 1) {
        rows.push({ node: child, depth: Math.min(depth, MAX_DEPTH), label: nodeLabel(child) });
        walk(child, depth + 1);
      } else if (child.nodeType === 3 && child.textContent.trim()) {
        rows.push({ node: child, depth: Math.min(depth, MAX_DEPTH), label: nodeLabel(child) });
      }
    }
  };
  walk(root, 0);
  return rows;
}

/** "#id" when the element has one; else tag.class.class:nth-of-type(k) steps up to the html element, joined by ">". */
export function selectorFor(el) {
  if (el.id) return `#${el.id}`;
  const steps = [];
  let node = el;
  while (node && node.nodeType === 1 && node.tagName.toLowerCase() !== "html") {
    let step = node.tagName.toLowerCase();
    const classes = [...node.classList].slice(0, 2);
    if (classes.length) step += classes.map((c) => `.${c}`).join("");
    const parent = node.parentElement;
    if (parent) {
      const same = [...parent.children].filter((c) => c.tagName === node.tagName);
      if (same.length > 1) step += `:nth-of-type(${same.indexOf(node) + 1})`;
    }
    steps.unshift(step);
    node = parent;
  }
  return steps.join(">");
}

// The inspector shown in each document: a second one replaces it through its own close, so the
// first one's hold on the native views is given back.
const shown = new WeakMap();

export function openPageInspector({ win, acquire, native, tab, s, selector = "", setStatus = () => {} }) {
  const doc = win.document;
  shown.get(doc)?.();
  doc.getElementById("browser-page-inspector")?.remove();
  const release = acquire();
  const tabs = h("div", { className: "inspector-tabs" });
  const body = h("div", { className: "inspector-body" });
  const count = h("div", { className: "inspector-count muted" });
  const detail = h("pre", { className: "inspector-detail" });
  const filter = h("input", { type: "search", placeholder: s("inspFilter"), attrs: { "aria-label": s("inspFilter") } });
  let closed = false;
  const close = () => {
    if (closed) return;
    closed = true;
    if (shown.get(doc) === close) shown.delete(doc);
    el.remove();
    doc.removeEventListener("keydown", onKey, true);
    release();
  };
  const onKey = (e) => {
    if (e.key === "Escape") {
      e.stopPropagation();
      close();
    }
  };
  const el = h("div", { id: "browser-page-inspector", className: "browser-page-inspector", attrs: { role: "dialog", "aria-label": "Vantrel DevTools" } },
    h("header", { className: "inspector-head" },
      h("strong", { text: "Vantrel DevTools" }),
      h("span", { className: "muted inspector-url", text: tab.url }),
      h("button", { className: "icon-btn", type: "button", text: "×", title: s("close"), attrs: { "aria-label": s("close") }, on: { click: () => close() } })),
    tabs, filter, count, body, detail);
  doc.body.append(el);
  shown.set(doc, close);
  doc.addEventListener("keydown", onKey, true);
  count.textContent = s("inspCapturing");

  native("browser_capture_page", { input: tab.url }).then((clip) => {
    const html = typeof clip?.html === "string" && clip.html.trim() ? clip.html : "";
    const parsed = new win.DOMParser().parseFromString(html || "<pre></pre>", "text/html");
    if (!html) parsed.querySelector("pre").textContent = String(clip?.text ?? "");
    const rows = inspectorRows(parsed);
    const views = {
      Elements: () => {
        const listEl = h("div", { className: "inspector-rows" });
        for (const row of rows) {
          const item = h("button", { className: "inspector-row", type: "button", text: row.label, style: `padding-left:${8 + row.depth * 12}px`, on: { click: () => select(row, item) } });
          row.item = item;
          listEl.append(item);
        }
        return listEl;
      },
      Source: () => h("pre", { className: "inspector-source", text: html || String(clip?.text ?? "") }),
      Page: () => h("div", { className: "inspector-page" },
        h("h3", { text: String(clip?.title ?? "") }),
        h("p", { text: String(clip?.description ?? "") }),
        h("p", { className: "muted", text: s("inspNote") })),
    };
    const select = (row, item) => {
      for (const r of body.querySelectorAll(".inspector-row.selected")) r.classList.remove("selected");
      item?.classList.add("selected");
      const sel = row.node.nodeType === 1 ? selectorFor(row.node) : "";
      detail.textContent = `${row.label}\n${sel}\n\n${row.node.nodeType === 1 ? row.node.outerHTML : row.node.textContent}`;
    };
    const show = (name) => {
      for (const b of tabs.children) b.classList.toggle("on", b.dataset.view === name);
      clear(body);
      body.append(views[name]());
    };
    for (const name of Object.keys(views)) tabs.append(h("button", { className: "btn small", type: "button", text: s(`insp${name}`), dataset: { view: name }, on: { click: () => show(name) } }));
    show("Elements");
    count.textContent = s("inspCount", { n: rows.length });
    filter.addEventListener("input", () => {
      const q = filter.value.trim().toLowerCase();
      for (const row of rows) row.item?.classList.toggle("hidden", Boolean(q) && !row.label.toLowerCase().includes(q));
    });
    if (selector) {
      let match = null;
      try {
        match = parsed.querySelector(selector);
      } catch {
        match = null;
      }
      const row = match && rows.find((r) => r.node === match);
      if (row) select(row, row.item);
    }
  }, (error) => {
    count.textContent = typeof error === "string" ? error : error?.message || s("inspFailed");
    setStatus(count.textContent);
  });
  return { el, close };
}
