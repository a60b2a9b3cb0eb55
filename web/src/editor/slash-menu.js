// The "/" menu: catalogue entries filtered by the block's text, chosen with the keyboard or a click.
import { SLASH_ENTRIES, filterSlash, groupByCategory, entryMeta, localizeSlash, templateWord, shortDate } from "./slash-catalog.js";
import { SLASH_STRINGS } from "./slash-strings.js";
import { newBlock } from "./block-types.js";
import { safeHttpUrl } from "../shell/safe.js";
import { floating } from "./floating.js";

const MEDIA_TYPES = new Set(["image", "gallery", "audio", "file", "pdf", "model3d"]);

export function createSlashMenu({ win, CV, s, change, renderBlocks, focusBlock, indexOf, pickFiles, undo }) {
  const doc = win.document;
  const { h } = CV;
  const box = floating(doc, "slash", "slash-menu");
  let menu = null;
  let block = null;
  let anchor = null;
  let matches = [];
  let active = 0;

  // The catalogue in the interface language, worked out again when the language changes.
  const words = CV.strings(SLASH_STRINGS);
  let localized = { lang: null, list: [] };
  const catalogue = () => {
    const lang = CV.currentLang();
    if (localized.lang !== lang) {
      localized = { lang, list: localizeSlash(SLASH_ENTRIES, { s: words, word: templateWord(lang, CV.escapeHtml), date: () => shortDate(lang) }) };
    }
    return localized.list;
  };
  /** First fields of a block type whose default content is words. */
  const wordedFields = (type) => {
    if (type === "table") return { rows: [[1, 2, 3].map((n) => CV.escapeHtml(s("column", { n }))), ["", "", ""], ["", "", ""]] };
    if (type === "mindmap") return { tree: { t: s("centralIdea"), kids: [] } };
    return {};
  };

  const isOpen = () => Boolean(menu);

  function close() {
    box.hide();
    menu = null;
    block = null;
    anchor = null;
  }

  function draw() {
    if (!menu) return;
    CV.clear(menu);
    if (!matches.length) {
      menu.append(h("div", { className: "slash-group", text: s("blocks") }), h("div", { className: "slash-empty", text: s("noResults") }));
      return;
    }
    let i = 0;
    for (const group of groupByCategory(matches)) {
      menu.append(h("div", { className: "slash-group", text: group.name }));
      for (const entry of group.items) {
        const at = i++;
        menu.append(h("button", {
          className: `slash-item${at === active ? " active" : ""}`,
          attrs: { role: "option", "aria-selected": String(at === active) },
          on: { mousedown: (e) => e.preventDefault(), click: () => choose(entry) },
        }, h("span", { className: "slash-icon", text: entry.icon }),
        h("span", { className: "slash-text" }, h("span", { className: "slash-title", text: entry.title }), h("small", { text: entry.desc })),
        h("small", { className: "slash-meta", text: entryMeta(entry, s) })));
      }
    }
    menu.querySelector(".slash-item.active")?.scrollIntoView?.({ block: "nearest" });
  }

  function place() {
    const r = anchor.getBoundingClientRect();
    const top = Math.min(r.bottom + 4, win.innerHeight - 320);
    menu.style.left = `${Math.max(8, Math.min(r.left, win.innerWidth - 340))}px`;
    menu.style.top = `${Math.max(8, top)}px`;
  }

  function open(target, el) {
    close();
    block = target;
    anchor = el;
    menu = box.show();
    menu.setAttribute("role", "listbox");
    menu.setAttribute("aria-label", s("blocks"));
    update(block, el);
    place();
  }

  function update(target, el) {
    if (!menu || target !== block) return;
    const text = el.textContent.replace(/\u00a0/g, " ");
    if (!text.startsWith("/")) return close();
    matches = filterSlash(text, catalogue());
    active = 0;
    draw();
  }

  function onKey(e) {
    if (!menu) return false;
    if (e.key === "Escape") {
      e.preventDefault();
      close();
      return true;
    }
    if (e.key === "Backspace" && anchor && anchor.textContent.length <= 1) {
      close();
      return false;
    }
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      if (matches.length) {
        active = (active + (e.key === "ArrowDown" ? 1 : -1) + matches.length) % matches.length;
        draw();
      }
      return true;
    }
    if (e.key === "Enter") {
      e.preventDefault();
      if (matches.length) choose(matches[active]);
      return true;
    }
    return false;
  }

  async function choose(entry) {
    const target = block;
    close();
    if (!target) return;
    const index = indexOf(target);
    if (index < 0) return;
    const before = JSON.stringify(target);
    const restore = () => {
      const saved = JSON.parse(before);
      for (const key of Object.keys(target)) delete target[key];
      Object.assign(target, saved, { text: "" });
      renderBlocks();
      focusBlock(index);
    };
    const setType = (type, extra = {}) => {
      for (const key of Object.keys(target)) if (!["align", "font", "pin", "c"].includes(key)) delete target[key];
      Object.assign(target, newBlock(type), extra);
    };
    // The typed "/filter" goes before anything else.
    target.text = "";
    undo.flush();
    switch (entry.kind) {
      case "_productivity":
        restore();
        CV.openProductivityTab(entry.tab, { pageId: CV.state.current?.id, title: CV.state.current?.title });
        return;
      case "_template":
        restore();
        CV.openTemplateSidebar();
        return;
      case "_uuid":
        change(() => setType("p", { text: win.crypto.randomUUID() }));
        focusBlock(index);
        return;
      case "_blocks": {
        const list = entry.build();
        change(() => state().blocks.splice(index, 1, ...list.map((b) => ({ ...newBlock(b.type), ...b }))));
        focusBlock(index + list.length - 1);
        return;
      }
      case "ia":
        restore();
        CV.openQuickAICommand({ insertAt: target });
        return;
      default:
        break;
    }
    const type = entry.kind;
    if (MEDIA_TYPES.has(type)) {
      const files = await pickFiles(entry.media || "*", Boolean(entry.multiple));
      if (!files) return restore();
      change(() => setType(type, type === "gallery" ? { urls: files.map((f) => f.url) } : type === "image" ? { url: files[0].url, caption: "" } : { url: files[0].url, name: files[0].name }));
      return;
    }
    if (entry.ask) {
      const answer = await CV.modalPrompt("", s(entry.ask), { value: "" });
      const url = safeHttpUrl(answer || "");
      if (!url) {
        if (answer) CV.toast(s("unsafeUrl"));
        return restore();
      }
      if (type === "bookmark") {
        // The card is filled from the program's page capture; without it (or when it fails) the
        // address is the title.
        let meta = null;
        try {
          meta = CV.context?.isDesktop ? await CV.context.invoke("browser_capture_page", { input: url }) : null;
        } catch {
          meta = null;
        }
        const excerpt = String(meta?.description || meta?.text || "").replace(/\s+/g, " ").trim().slice(0, 300);
        change(() => setType("bookmark", { url, title: CV.escapeHtml(meta?.title || url), desc: CV.escapeHtml(excerpt) }));
      } else {
        change(() => setType(type, { url }));
      }
      return;
    }
    if (type === "divider") {
      change(() => {
        setType("divider");
        state().blocks.splice(index + 1, 0, newBlock("p"));
      });
      focusBlock(index + 1);
      return;
    }
    if (type === "sync") {
      const key = win.crypto.randomUUID().replace(/-/g, "").slice(0, 8);
      change(() => setType("sync", { key }));
      CV.api.getSetting?.("synclist").then((list) => CV.api.setSetting?.("synclist", [...(Array.isArray(list) ? list : []), key])).catch(() => {});
      return;
    }
    change(() => setType(type, wordedFields(type)));
    focusBlock(index);
  }

  const state = () => CV.state;

  doc.addEventListener("mousedown", (e) => {
    if (menu && !menu.contains(e.target) && e.target !== anchor) close();
  });

  return { open, close, update, onKey, isOpen, entries: SLASH_ENTRIES };
}
