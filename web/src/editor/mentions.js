// "@" mentions: a menu of pages to link, and a preview of the linked page on hover.
import { htmlToText } from "./html-text.js";
import { floating } from "./floating.js";

export function createMentionMenu({ win, CV, s, save }) {
  const doc = win.document;
  const { h, state } = CV;
  const box = floating(doc, "mention", "mention-menu");
  const tipBox = floating(doc, "mentionPreview", "mention-preview");
  let menu = null;
  let target = null; // { block, field, el }
  let matches = [];
  let active = 0;
  const previews = new Map();

  const isOpen = () => Boolean(menu);
  function close() {
    box.hide();
    menu = null;
    target = null;
  }

  /** Text typed after the last "@" before the caret, or null when there is none. */
  function query(el) {
    const sel = win.getSelection();
    if (!sel.rangeCount || !el.contains(sel.anchorNode)) return null;
    const range = doc.createRange();
    range.selectNodeContents(el);
    range.setEnd(sel.anchorNode, sel.anchorOffset);
    const before = range.toString();
    const at = before.lastIndexOf("@");
    return at < 0 ? null : before.slice(at + 1);
  }

  const visiblePages = () => state.pages.filter((p) => p.id !== state.current?.id && !(p.props && (typeof p.props === "string" ? p.props.includes("_hidden") : p.props._hidden)));

  function draw(q) {
    const needle = q.toLowerCase();
    matches = visiblePages().filter((p) => String(p.title || "").toLowerCase().includes(needle)).slice(0, 8);
    active = Math.min(active, Math.max(0, matches.length - 1));
    CV.clear(menu);
    menu.append(h("div", { className: "slash-group", text: s("linkPage") }));
    if (!matches.length) menu.append(h("div", { className: "slash-empty", text: s("noResults") }));
    matches.forEach((p, i) => menu.append(h("button", {
      className: `slash-item${i === active ? " active" : ""}`,
      on: { mousedown: (e) => e.preventDefault(), click: () => insert(p) },
    }, h("span", { className: "slash-icon", text: p.icon || "📄" }), h("span", { className: "slash-title", text: p.title || s("untitled") }))));
  }

  function open(block, field, el) {
    close();
    // Opened just after the "@" key: letters typed meanwhile are already the query.
    const q = query(el);
    if (q === null) return;
    target = { block, field, el };
    menu = box.show();
    menu.setAttribute("role", "listbox");
    const r = el.getBoundingClientRect();
    menu.style.left = `${Math.max(8, Math.min(r.left, win.innerWidth - 300))}px`;
    menu.style.top = `${Math.max(8, Math.min(r.bottom + 4, win.innerHeight - 260))}px`;
    active = 0;
    draw(q);
  }

  function update(block, el) {
    if (!menu || target?.el !== el) return;
    const q = query(el);
    if (q === null || q.length > 60) return close();
    draw(q);
  }

  /** The caret as a text node and an offset in it (an element caret moves to the text before it). */
  function caretInText() {
    const sel = win.getSelection();
    let node = sel.anchorNode;
    let offset = sel.anchorOffset;
    if (node && node.nodeType !== 3) {
      let child = node.childNodes[offset - 1];
      while (child && child.nodeType !== 3) child = child.lastChild;
      if (child) {
        node = child;
        offset = child.data.length;
      }
    }
    return { node, offset };
  }

  function insert(page) {
    const { block, field, el } = target;
    const sel = win.getSelection();
    if (sel.rangeCount) {
      // Remove the typed "@text", then put the link and a non-breaking space in its place.
      const q = query(el) ?? "";
      const { node, offset } = caretInText();
      const start = doc.createRange();
      if (node?.nodeType === 3 && node.data.slice(0, offset).endsWith(`@${q}`)) {
        start.setStart(node, offset - q.length - 1);
        start.setEnd(node, offset);
        start.deleteContents();
      } else {
        start.selectNodeContents(el);
        start.collapse(false);
      }
      const link = h("a", { className: "mention", href: `/page/${page.id}`, text: page.title || s("untitled") });
      link.setAttribute("data-page", page.id);
      const space = doc.createTextNode("\u00a0");
      start.insertNode(space);
      start.insertNode(link);
      const after = doc.createRange();
      after.setStartAfter(space);
      after.collapse(true);
      sel.removeAllRanges();
      sel.addRange(after);
    }
    block[field] = CV.sanitizeHtml(el.innerHTML);
    close();
    save();
  }

  function onKey(e) {
    if (!menu) return false;
    if (e.key === "Escape") {
      e.preventDefault();
      close();
      return true;
    }
    if ((e.key === "ArrowDown" || e.key === "ArrowUp") && matches.length) {
      e.preventDefault();
      active = (active + (e.key === "ArrowDown" ? 1 : -1) + matches.length) % matches.length;
      draw(query(target.el) ?? "");
      return true;
    }
    if (e.key === "Enter") {
      e.preventDefault();
      if (matches.length) insert(matches[active]);
      return true;
    }
    return false;
  }

  // ---------- hover preview ----------

  async function preview(link) {
    const id = link.dataset.page;
    const page = state.pages.find((p) => p.id === id);
    if (!page || page.encrypted || (page.props && (typeof page.props === "string" ? page.props.includes("_hidden") : page.props._hidden))) return;
    if (!previews.has(id)) {
      const full = await CV.api.page(id).catch(() => null);
      let blocks = [];
      try {
        blocks = JSON.parse(full?.content || "[]");
      } catch {
        blocks = [];
      }
      const text = (Array.isArray(blocks) ? blocks : []).filter((b) => b && b.type !== "secret" && b.type !== "cred")
        .map((b) => htmlToText(b.text || "")).filter(Boolean).join(" ").slice(0, 220);
      previews.set(id, { title: full?.title || page.title || s("untitled"), text });
    }
    const data = previews.get(id);
    tipBox.hide();
    if (!link.isConnected || !link.matches(":hover")) return;
    const tip = tipBox.show();
    tip.append(h("strong", { text: data.title }), h("p", { text: data.text }));
    const r = link.getBoundingClientRect();
    tip.style.left = `${Math.max(8, Math.min(r.left, win.innerWidth - 320))}px`;
    tip.style.top = `${r.bottom + 6}px`;
  }
  doc.addEventListener("mouseover", (e) => {
    const link = e.target.closest?.("#blocks a.mention[data-page]");
    if (link) preview(link);
  });
  doc.addEventListener("mouseout", (e) => {
    if (e.target.closest?.("#blocks a.mention[data-page]")) {
      tipBox.hide();
    }
  });
  doc.addEventListener("click", (e) => {
    const link = e.target.closest?.("#blocks a.mention[data-page]");
    if (link && (e.ctrlKey || e.metaKey || !link.closest("[contenteditable='true']"))) {
      e.preventDefault();
      CV.openPage(link.dataset.page);
    }
  });
  doc.addEventListener("mousedown", (e) => {
    if (menu && !menu.contains(e.target)) close();
  });

  return { open, close, update, onKey, isOpen };
}
