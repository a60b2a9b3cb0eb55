// Around the block list: the table of contents, the pinned blocks, the block menu on a grip
// click (turn into, pin, alignment, font, duplicate, delete) and heading numbering.
import { FONTS, newBlock } from "./block-types.js";
import { typeLabel } from "./slash-catalog.js";
import { SLASH_STRINGS } from "./slash-strings.js";
import { htmlToText } from "./html-text.js";
import { floating } from "./floating.js";

const TURN_INTO = ["p", "h1", "h2", "h3", "bullet", "numbered", "todo", "quote", "callout", "code"];
const TEXT_TYPES = new Set(TURN_INTO);

export function installPagePanels({ win, CV, s, editor }) {
  const doc = win.document;
  const { h, clear, state } = CV;
  const menu = floating(doc, "blockmenu", "block-menu");
  const types = CV.strings(SLASH_STRINGS);

  const scrollTo = (i) => doc.querySelector(`#blocks .block[data-index="${i}"]`)?.scrollIntoView({ block: "center" });

  function drawPanels() {
    const article = doc.getElementById("page");
    if (!article) return;
    const toc = article.querySelector(".page-toc");
    if (toc) {
      clear(toc);
      const headings = state.blocks.map((b, i) => [b, i]).filter(([b]) => /^h[123]$/.test(b.type));
      if (headings.length > 2) {
        toc.append(h("strong", { className: "toc-title", text: s("contents") }));
        for (const [b, i] of headings) toc.append(h("button", { className: `toc-item toc-${b.type}`, text: htmlToText(b.text) || s("untitled"), on: { click: () => scrollTo(i) } }));
      }
    }
    const pinned = article.querySelector(".page-pinned");
    if (pinned) {
      clear(pinned);
      const list = state.blocks.map((b, i) => [b, i]).filter(([b]) => b.pin);
      if (list.length) {
        pinned.append(h("strong", { className: "toc-title", text: `📌 ${s("pinnedPanel")}` }));
        for (const [b, i] of list) {
          const label = htmlToText(b.text || b.title || b.label || "").slice(0, 80) || typeLabel(b.type, types);
          pinned.append(h("button", { className: "toc-item", text: label, on: { click: () => scrollTo(i) } }));
        }
      }
    }
  }
  doc.addEventListener("cv:blocks-rendered", drawPanels);

  function closeMenu() {
    menu.hide();
  }

  function openBlockMenu(index, anchor) {
    const block = state.blocks[index];
    if (!block) return;
    const el = menu.show();
    el.setAttribute("role", "menu");
    const item = (label, run, active = false) => h("button", { className: `block-menu-item${active ? " active" : ""}`, text: label, attrs: { role: "menuitem" },
      on: { click: () => { closeMenu(); run(); } } });
    const group = (label) => h("div", { className: "slash-group", text: label });
    el.append(
      item(s("duplicate"), () => editor.change(() => state.blocks.splice(index + 1, 0, JSON.parse(JSON.stringify(block))))),
      item(s("delete"), () => editor.change(() => {
        state.blocks.splice(index, 1);
        if (!state.blocks.length) state.blocks.push(newBlock("p"));
      })),
      item(block.pin ? s("unpin") : s("pin"), () => editor.change(() => {
        if (block.pin) delete block.pin;
        else block.pin = true;
      })));
    if (TEXT_TYPES.has(block.type)) {
      el.append(group(s("turnInto")));
      for (const type of TURN_INTO) {
        el.append(item(typeLabel(type, types), () => editor.change(() => {
          const text = type === "code" ? htmlToText(block.text, { breaks: true }) : block.type === "code" ? CV.escapeHtml(block.text || "") : block.text || "";
          const keep = { align: block.align, font: block.font, pin: block.pin, c: block.c };
          for (const key of Object.keys(block)) delete block[key];
          Object.assign(block, newBlock(type), { text }, Object.fromEntries(Object.entries(keep).filter(([, v]) => v !== undefined)));
        }), block.type === type));
      }
    }
    el.append(group(s("align")));
    for (const align of ["left", "center", "right"]) {
      el.append(item(s(`align_${align}`), () => editor.change(() => {
        if (align === "left") delete block.align;
        else block.align = align;
      }), (block.align || "left") === align));
    }
    el.append(group(s("font")));
    const custom = Boolean(CV.storage.readText("userFontUrl"));
    for (const [id, label] of FONTS) {
      if (id === "custom" && !custom) continue;
      el.append(item(Object.hasOwn(s.table.en, `font_${id}`) ? s(`font_${id}`) : label, () => editor.change(() => {
        if (id === "system") delete block.font;
        else block.font = id;
      }), (block.font || "system") === id));
    }
    const r = anchor.getBoundingClientRect();
    el.style.left = `${Math.max(8, Math.min(r.right + 4, win.innerWidth - 240))}px`;
    el.style.top = `${Math.max(8, Math.min(r.top, win.innerHeight - el.offsetHeight - 8))}px`;
  }

  doc.addEventListener("click", (e) => {
    const grip = e.target.closest?.("#blocks .block-grip");
    if (grip) {
      e.preventDefault();
      openBlockMenu(Number(grip.closest(".block").dataset.index), grip);
      return;
    }
    if (menu.open && !menu.el.contains(e.target)) closeMenu();
  });
  doc.addEventListener("keydown", (e) => {
    if (e.key === "Escape" && menu.open) closeMenu();
  });

  // Heading numbering is a choice of each page ("num_" + page id).
  CV.pageMenuExtras.push((page) => ({
    label: CV.storage.readText(`num_${page.id}`) ? s("numberingOff") : s("numberingOn"),
    run: () => {
      if (CV.storage.readText(`num_${page.id}`)) CV.storage.remove(`num_${page.id}`);
      else CV.storage.writeText(`num_${page.id}`, "1");
      if (state.current?.id === page.id) CV.renderBlocks();
    },
  }));
}
