// The block editor of the page article: renders `CV.state.blocks` through the block table,
// handles typing, input rules, keys, paste, dragging and undo, and schedules saves.
import { BLOCK_TABLE, blockType, newBlock, sanitizeBlock, codeExtension, CODE_LANGUAGES, FONTS, numberedIndex } from "./block-types.js";
import { matchInputRule, inlineQuestion } from "./input-rules.js";
import { createUndo } from "./undo.js";
import { parseTsv } from "./table-ops.js";
import { renderTable } from "./table-view.js";
import { createSlashMenu } from "./slash-menu.js";
import { createMentionMenu } from "./mentions.js";
import { installFormatBar } from "./format-bar.js";
import { videoPlayerUrl } from "./video.js";
import { STRINGS } from "./editor-strings.js";
import { escapeHtml, safeHttpUrl } from "../shell/safe.js";
import { memoize } from "../shell/memo.js";

const MEDIA_PREFIX = /^(data:(image|audio|video|application)\/[\w.+-]+;base64,|blob:)/i;

/** A media address the editor may load: http(s), a same-origin upload or a data/blob address. */
export function safeMediaUrl(value, base) {
  const text = String(value ?? "").trim();
  if (!text) return "";
  if (MEDIA_PREFIX.test(text) && !/^data:image\/svg/i.test(text)) return text;
  if (/^\/(api\/)?uploads\//.test(text)) return text;
  return safeHttpUrl(text, base);
}

/** The stored address for a failure card: any token value masked, first 90 characters. */
export const maskedAddress = (value) => String(value ?? "").replace(/(token=)[^&#\s]*/gi, "$1***").slice(0, 90);

export function installBlockEditor(win) {
  const doc = win.document;
  const CV = win.CV;
  const { h, state } = CV;
  const s = CV.strings(STRINGS);
  const undo = createUndo({ state, timers: win });
  const host = () => doc.getElementById("blocks");
  const readOnly = () => doc.body.classList.contains("reader");

  const save = () => CV.scheduleSave();
  // Set by the modules installed beside the editor (Ask AI fills in the summary card).
  const hooks = { summarize: () => {} };
  // A structural change redraws the whole list: text that did not change is not cleaned again.
  const cleanHtml = memoize((html) => CV.sanitizeHtml(html), 20000);

  /** A structural change: undo snapshot, change, redraw, save. */
  function change(fn, { render = true } = {}) {
    undo.pushUndo();
    fn();
    if (render) renderBlocks();
    save();
  }

  function placeholder(block) {
    const key = blockType(block.type).placeholder;
    return key ? s(key) : "";
  }

  // ---------- caret helpers ----------

  function editableOf(index) {
    return host()?.querySelector(`.block[data-index="${index}"] [contenteditable="true"]`) || null;
  }

  /** Caret at the end of block `index` (or at its start); out-of-range indexes do nothing. */
  function focusBlock(index, atStart = false) {
    const el = editableOf(index);
    if (!el) return;
    el.focus();
    const range = doc.createRange();
    range.selectNodeContents(el);
    range.collapse(Boolean(atStart));
    const sel = win.getSelection();
    sel.removeAllRanges();
    sel.addRange(range);
  }

  function caretOffsets(el) {
    const sel = win.getSelection();
    if (!sel.rangeCount) return { before: "", after: "" };
    const at = sel.getRangeAt(0);
    const head = doc.createRange();
    head.selectNodeContents(el);
    head.setEnd(at.startContainer, at.startOffset);
    const tail = doc.createRange();
    tail.selectNodeContents(el);
    tail.setStart(at.endContainer, at.endOffset);
    return { before: head.toString(), after: tail.toString(), tail };
  }

  const indexOf = (block) => state.blocks.indexOf(block);

  // ---------- editable fields ----------

  function text(block, field, { tag = "div", placeholder: hint = "", className = "", plain = false } = {}) {
    const el = h(tag, {
      className: `${field === "text" ? "block-text" : "block-field"}${className ? ` ${className}` : ""}`,
      contentEditable: readOnly() ? "false" : "true",
      attrs: { role: "textbox", "aria-multiline": "true", spellcheck: plain ? "false" : "true", "data-placeholder": hint, "data-field": field },
    });
    if (plain) el.textContent = String(block[field] ?? "");
    else el.innerHTML = cleanHtml(block[field]);
    el.addEventListener("beforeinput", () => undo.lazyUndo());
    el.addEventListener("input", () => onInput(block, field, el, plain));
    el.addEventListener("keydown", (e) => onKey(e, block, field, el));
    el.addEventListener("paste", (e) => onPaste(e, block, field, el, plain));
    return el;
  }

  /** A plain input bound to a field (numbers, dates, addresses). */
  function input(block, field, props = {}) {
    return h("input", {
      value: String(block[field] ?? ""),
      ...props,
      on: {
        input: (e) => {
          undo.lazyUndo();
          block[field] = props.type === "number" ? Number(e.target.value) || 0 : e.target.value;
          save();
        },
      },
    });
  }

  function onInput(block, field, el, plain) {
    if (field === "text" && !plain && BLOCK_TABLE.has(block.type)) {
      const raw = el.textContent;
      const question = inlineQuestion(raw);
      if (question !== null && CV.openInlineAsk) {
        block.text = CV.sanitizeHtml(el.innerHTML);
        CV.openInlineAsk(block, el, question);
        save();
        return;
      }
      const rule = block.type === "p" ? matchInputRule(raw) : block.type === "bullet" && /^\[ ?\] /.test(raw.replace(/\u00a0/g, " ")) ? { type: "todo", rest: raw.replace(/\u00a0/g, " ").replace(/^\[ ?\] /, ""), fields: { checked: false } } : null;
      if (rule) {
        applyRule(block, rule);
        return;
      }
    }
    block[field] = plain ? el.textContent : CV.sanitizeHtml(el.innerHTML);
    // A "/" typed into an empty block opens the menu, which then filters on the block's text.
    if (field === "text" && !plain && BLOCK_TABLE.has(block.type) && el.textContent === "/" && !slash.isOpen()) slash.open(block, el);
    else if (field === "text") slash.update(block, el);
    mentions.update(block, el);
    save();
  }

  function applyRule(block, rule) {
    const index = indexOf(block);
    change(() => {
      for (const key of Object.keys(block)) if (!["align", "font", "pin", "c"].includes(key)) delete block[key];
      Object.assign(block, newBlock(rule.type), rule.fields, rule.type === "divider" ? {} : { text: rule.type === "code" ? rule.rest : escapeHtml(rule.rest) });
      if (rule.type === "divider") state.blocks.splice(index + 1, 0, newBlock("p"));
    });
    focusBlock(rule.type === "divider" ? index + 1 : index);
  }

  // ---------- keys ----------

  function onKey(e, block, field, el) {
    if (slash.isOpen() && slash.onKey(e)) return;
    if (mentions.isOpen() && mentions.onKey(e)) return;
    if (e.key === "@") {
      win.setTimeout(() => mentions.open(block, field, el), 0);
      return;
    }
    if (!BLOCK_TABLE.has(block.type)) {
      // A table cell or a synced text: no block-level keys.
      if (e.key === "Escape") el.blur();
      return;
    }
    const index = indexOf(block);
    const entry = blockType(block.type);
    if (e.key === "Escape") {
      el.blur();
      return;
    }
    if (e.key === "Enter" && !e.shiftKey && !e.isComposing) {
      if (entry.keepsEnter || field !== "text") return;
      e.preventDefault();
      enterKey(block, index, el);
      return;
    }
    if (e.key === "Backspace" && field === "text" && !el.textContent && !el.querySelector("img") && state.blocks.length > 1) {
      e.preventDefault();
      if (block.type !== "p") {
        change(() => {
          const keep = { align: block.align, font: block.font, pin: block.pin, c: block.c };
          for (const key of Object.keys(block)) delete block[key];
          Object.assign(block, { type: "p", text: "" }, Object.fromEntries(Object.entries(keep).filter(([, v]) => v !== undefined)));
        });
        focusBlock(index);
      } else {
        change(() => state.blocks.splice(index, 1));
        focusBlock(Math.max(0, index - 1));
      }
      return;
    }
    if (e.key === "ArrowUp" && index > 0 && !e.shiftKey && caretOffsets(el).before === "") {
      e.preventDefault();
      focusBlock(index - 1);
    } else if (e.key === "ArrowDown" && index < state.blocks.length - 1 && !e.shiftKey && caretOffsets(el).after === "") {
      e.preventDefault();
      focusBlock(index + 1, true);
    }
  }

  function enterKey(block, index, el) {
    const empty = !el.textContent.trim() && !el.querySelector("img");
    const continues = blockType(block.type).continues;
    if (empty && continues) {
      change(() => {
        delete block.checked;
        delete block.due;
        block.type = "p";
      });
      focusBlock(index);
      return;
    }
    // The text after the caret moves into the new block.
    let rest = "";
    const { after, tail } = caretOffsets(el);
    if (after && tail) {
      const box = doc.createElement("div");
      box.append(tail.extractContents());
      rest = CV.sanitizeHtml(box.innerHTML);
    }
    change(() => {
      block.text = CV.sanitizeHtml(el.innerHTML);
      const next = continues ? newBlock(block.type, { text: rest }) : newBlock("p", { text: rest });
      state.blocks.splice(index + 1, 0, next);
    });
    focusBlock(index + 1, true);
  }

  // ---------- paste ----------

  async function uploadFile(file) {
    const form = new win.FormData();
    form.append("file", file, file.name || "file");
    const res = await win.fetch("/api/upload", { method: "POST", body: form });
    const body = await res.json().catch(() => ({}));
    if (!res.ok || !body.url) throw new Error(body.error || `HTTP ${res.status}`);
    return { url: String(body.url), name: String(body.name || file.name || "file") };
  }

  function onPaste(e, block, field, el, plain) {
    const data = e.clipboardData;
    if (!data || e.defaultPrevented) return;
    const index = indexOf(block);
    const image = [...(data.files || [])].find((f) => /^image\//.test(f.type));
    if (image) {
      e.preventDefault();
      uploadFile(image).then(({ url }) => change(() => state.blocks.splice(index + 1, 0, newBlock("image", { url, caption: "" }))))
        .catch((error) => CV.toast(error.message || String(error)));
      return;
    }
    const textData = data.getData("text/plain") || "";
    const emptyP = block.type === "p" && field === "text" && !el.textContent;
    if (emptyP) {
      const rows = parseTsv(textData);
      if (rows) {
        e.preventDefault();
        change(() => Object.assign(block, newBlock("table"), { text: undefined, rows: rows.map((r) => r.map((c) => escapeHtml(c))), colTypes: rows[0].map(() => "text"), cellBg: {}, spans: {} }));
        delete block.text;
        return;
      }
      const single = textData.trim();
      if (/^https?:\/\/\S+$/.test(single) && videoPlayerUrl(single)) {
        e.preventDefault();
        change(() => {
          delete block.text;
          Object.assign(block, { type: "video", url: single });
        });
        return;
      }
    }
    const html = data.getData("text/html");
    if (html && !plain) {
      e.preventDefault();
      insertHtmlAtCaret(el, CV.sanitizeHtml(html));
      onInput(block, field, el, plain);
    } else if (plain) {
      e.preventDefault();
      insertTextAtCaret(textData);
      onInput(block, field, el, plain);
    }
  }

  function insertHtmlAtCaret(el, html) {
    const sel = win.getSelection();
    if (!sel.rangeCount) return;
    const range = sel.getRangeAt(0);
    range.deleteContents();
    const tpl = doc.createElement("template");
    tpl.innerHTML = html;
    const last = tpl.content.lastChild;
    range.insertNode(tpl.content);
    if (last) {
      range.setStartAfter(last);
      range.collapse(true);
      sel.removeAllRanges();
      sel.addRange(range);
    }
  }

  function insertTextAtCaret(value) {
    const sel = win.getSelection();
    if (!sel.rangeCount) return;
    const range = sel.getRangeAt(0);
    range.deleteContents();
    const node = doc.createTextNode(value);
    range.insertNode(node);
    range.setStartAfter(node);
    range.collapse(true);
    sel.removeAllRanges();
    sel.addRange(range);
  }

  // ---------- renderers shared by several types ----------

  function headingNumbers() {
    const page = state.current;
    if (!page || !CV.storage.readText(`num_${page.id}`)) return null;
    const numbers = new Map();
    let a = 0, b = 0, c = 0;
    for (const block of state.blocks) {
      if (block.type === "h1") { a += 1; b = 0; c = 0; numbers.set(block, `${a}. `); }
      else if (block.type === "h2") { b += 1; c = 0; numbers.set(block, `${a}.${b} `); }
      else if (block.type === "h3") { c += 1; numbers.set(block, `${a}.${b}.${c} `); }
    }
    return numbers;
  }

  function failureCard(block, kind, accept) {
    const stored = String(block.url ?? "");
    return h("div", { className: "media-failure" },
      h("strong", { text: s(kind === "audio" ? "audioUnavailable" : kind === "image" ? "imageUnavailable" : "fileUnavailable") }),
      h("small", { text: stored ? maskedAddress(stored) : s("noLocalPath") }),
      h("button", { className: "btn small", text: s("chooseReplacement"), on: { click: () => pickInto(block, accept) } }));
  }

  function pickFiles(accept, multiple = false) {
    return new Promise((resolve) => {
      const picker = h("input", { type: "file", accept, multiple, className: "hidden" });
      picker.addEventListener("change", async () => {
        const files = [...(picker.files || [])];
        picker.remove();
        if (!files.length) return resolve(null);
        try {
          resolve(await Promise.all(files.map(uploadFile)));
        } catch (error) {
          CV.toast(error.message || String(error));
          resolve(null);
        }
      });
      picker.addEventListener("cancel", () => { picker.remove(); resolve(null); });
      doc.body.append(picker);
      picker.click();
    });
  }

  async function pickInto(block, accept) {
    const files = await pickFiles(accept);
    if (!files) return;
    change(() => Object.assign(block, { url: files[0].url, name: files[0].name }));
  }

  function download(name, type, content) {
    const url = win.URL.createObjectURL(new win.Blob([content], { type }));
    const a = h("a", { href: url, download: name, className: "hidden" });
    doc.body.append(a);
    a.click();
    a.remove();
    win.setTimeout(() => win.URL.revokeObjectURL(url), 10000);
  }

  function copyButton(getText, label = s("copy")) {
    const button = h("button", { className: "btn small", text: label });
    button.addEventListener("click", async () => {
      try {
        await win.navigator.clipboard.writeText(getText());
        button.textContent = s("copied");
        win.setTimeout(() => { button.textContent = label; }, 1200);
      } catch (error) {
        CV.toast(error.message || String(error));
      }
    });
    return button;
  }

  const env = {
    h, s, doc, win,
    get blocks() { return state.blocks; },
    index: 0,
    today: () => CV.today(),
    placeholder,
    text,
    input,
    change,
    save,
    lazyUndo: () => undo.lazyUndo(),
    download,
    toast: (m) => CV.toast(m),
    heading(block, tag) {
      const numbers = env.numbers;
      const wrap = h("div", { className: "heading-row" });
      if (numbers?.has(block)) wrap.append(h("span", { className: "heading-number", text: numbers.get(block) }));
      wrap.append(text(block, "text", { placeholder: placeholder(block) }));
      wrap.firstChild.setAttribute?.("aria-level", tag.slice(1));
      return wrap;
    },
    code(block) {
      const lang = h("select", { className: "code-lang", attrs: { "aria-label": s("codeLanguage") },
        on: { change: (e) => change(() => { block.lang = e.target.value; }, { render: false }) } },
      ...CODE_LANGUAGES.map(([id]) => h("option", { value: id, text: id || s("plainLanguage"), selected: (block.lang || "") === id })));
      const area = text(block, "text", { tag: "pre", plain: true, className: `code-area lang-${(block.lang || "txt").replace(/[^\w-]/g, "")}`, placeholder: s("placeholderCode") });
      area.addEventListener("keydown", (e) => {
        if (e.key === "Tab" && !e.shiftKey) {
          e.preventDefault();
          insertTextAtCaret("  ");
          onInput(block, "text", area, true);
        } else if (e.key === "Enter" && !e.shiftKey) {
          e.preventDefault();
          insertTextAtCaret("\n");
          onInput(block, "text", area, true);
        }
      });
      return h("div", { className: "code-body" },
        h("div", { className: "code-bar" }, lang,
          copyButton(() => String(block.text ?? "")),
          h("button", { className: "btn small", text: s("download"), on: { click: () => download(`snippet.${codeExtension(block.lang || "")}`, "text/plain", String(block.text ?? "")) } })),
        area);
    },
    image(block) {
      const src = safeMediaUrl(block.url, win.location.href);
      if (!src) return failureCard(block, "image", "image/*");
      const width = Math.min(100, Math.max(10, Number(block.w) || 100));
      const fig = h("figure", { className: `image-body${block.float ? ` float-${block.float === "left" ? "left" : "right"}` : ""}`, style: `width:${width}%` });
      const img = h("img", { src, alt: "", draggable: false });
      img.addEventListener("error", () => fig.replaceWith(failureCard(block, "image", "image/*")), { once: true });
      const handle = h("span", { className: "resize-handle", title: s("resize"), attrs: { "aria-hidden": "true" } });
      handle.addEventListener("pointerdown", (e) => {
        e.preventDefault();
        const startX = e.clientX;
        const total = fig.parentElement?.getBoundingClientRect().width || 1;
        const start = fig.getBoundingClientRect().width;
        undo.pushUndo();
        const move = (ev) => {
          block.w = Math.round(Math.min(100, Math.max(10, ((start + ev.clientX - startX) / total) * 100)));
          fig.style.width = `${block.w}%`;
        };
        const up = () => {
          win.removeEventListener("pointermove", move);
          win.removeEventListener("pointerup", up);
          save();
        };
        win.addEventListener("pointermove", move);
        win.addEventListener("pointerup", up);
      });
      fig.append(img, handle, text(block, "caption", { tag: "figcaption", placeholder: s("placeholderCaption") }));
      return fig;
    },
    gallery(block) {
      const grid = h("div", { className: "gallery-body" });
      (Array.isArray(block.urls) ? block.urls : []).forEach((url, i) => {
        const src = safeMediaUrl(url, win.location.href);
        if (!src) return;
        grid.append(h("img", { src, alt: "", on: { click: (e) => {
          if (e.ctrlKey || e.metaKey) change(() => block.urls.splice(i, 1));
          else CV.showModal(h("img", { src, alt: "", className: "gallery-zoom" }), { className: "gallery-modal" });
        } } }));
      });
      grid.append(h("button", { className: "btn small gallery-add", text: "+", title: s("metaFile"), on: { click: async () => {
        const files = await pickFiles("image/*", true);
        if (files) change(() => { block.urls = [...(block.urls || []), ...files.map((f) => f.url)]; });
      } } }));
      return grid;
    },
    video(block) {
      const player = videoPlayerUrl(block.url);
      if (player) {
        return h("div", { className: "video-body" }, h("iframe", { src: player, title: s("video"), allowFullscreen: true,
          attrs: { sandbox: "allow-scripts allow-same-origin allow-presentation", referrerpolicy: "strict-origin-when-cross-origin", allow: "fullscreen; picture-in-picture" } }));
      }
      const src = safeMediaUrl(block.url, win.location.href);
      if (!src) return failureCard(block, "video", "video/*");
      return h("video", { src, controls: true, className: "video-body" });
    },
    media(block, kind) {
      const src = safeMediaUrl(block.url, win.location.href);
      if (!src) return failureCard(block, kind, `${kind}/*`);
      const el = h(kind, { src, controls: true });
      el.addEventListener("error", () => el.replaceWith(failureCard(block, kind, `${kind}/*`)), { once: true });
      return el;
    },
    fileLink(block, noteKey) {
      const src = safeMediaUrl(block.url, win.location.href);
      if (!src) return failureCard(block, "file", "*");
      const name = String(block.name || "") || (block.type === "pdf" ? "document.pdf" : block.type === "model3d" ? "model" : "file");
      return h("div", { className: "file-body" },
        h("span", { className: "file-icon", text: block.type === "pdf" ? "📕" : block.type === "model3d" ? "🧊" : "📎" }),
        h("span", { className: "file-name", text: name }),
        h("a", { className: "btn small", href: src, target: "_blank", rel: "noopener noreferrer", text: s("open") }),
        h("a", { className: "btn small", href: src, download: name, text: s("download") }),
        noteKey ? h("small", { className: "block-note", text: s(noteKey) }) : null);
    },
    embed(block) {
      if (typeof block.srcdoc === "string" && block.srcdoc) {
        // An embedded app runs in an opaque origin: no access to the workspace's store or bridge.
        return h("div", { className: "embed-body" }, h("small", { className: "block-note", text: block.app ? String(block.app) : s("appEmbed") }),
          h("iframe", { srcdoc: block.srcdoc, title: String(block.app || s("appEmbed")), attrs: { sandbox: "allow-scripts" } }));
      }
      const url = safeHttpUrl(block.url);
      if (!url) return failureCard(block, "file", "*");
      return h("div", { className: "embed-body" }, h("iframe", { src: url, title: url, attrs: { sandbox: "allow-scripts allow-forms allow-popups", referrerpolicy: "no-referrer" } }));
    },
    bookmark(block) {
      const url = safeHttpUrl(block.url);
      const title = h("a", { className: "bookmark-title", href: url || "#", target: "_blank", rel: "noopener noreferrer" });
      title.innerHTML = CV.sanitizeHtml(String(block.title || "")) || escapeHtml(url);
      const card = h("div", { className: "bookmark-body" }, title, h("small", { className: "bookmark-url", text: url }));
      if (block.desc) {
        const desc = h("p", { className: "bookmark-desc" });
        desc.innerHTML = CV.sanitizeHtml(String(block.desc));
        card.append(desc);
      }
      return card;
    },
    table: (block) => renderTable(block, env),
    toggle(block) {
      const caret = h("button", { className: "toggle-caret", text: block.open ? "▾" : "▸", attrs: { "aria-expanded": String(Boolean(block.open)), "aria-label": s("placeholderToggle") },
        on: { click: () => change(() => { block.open = !block.open; }) } });
      const wrap = h("div", { className: "toggle-body" }, h("div", { className: "toggle-head" }, caret, text(block, "text", { placeholder: placeholder(block) })));
      if (block.open) wrap.append(text(block, "body", { className: "toggle-inner", placeholder: s("placeholderBody") }));
      return wrap;
    },
    spoiler(block) {
      const area = text(block, "text", { className: "spoiler-text", placeholder: s("placeholderSpoiler") });
      const wrap = h("div", { className: "spoiler-body concealed" }, area);
      wrap.append(h("button", { className: "btn small", text: s("reveal"), on: { click: (e) => { wrap.classList.toggle("concealed"); e.target.textContent = wrap.classList.contains("concealed") ? s("reveal") : s("hide"); } } }));
      return wrap;
    },
    progress(block) {
      const value = Math.min(100, Math.max(0, Number(block.value) || 0));
      const bar = h("div", { className: "progress-bar" }, h("span", { style: `width:${value}%` }));
      const label = h("span", { className: "progress-label", text: `${value}%` });
      const range = h("input", { type: "range", min: "0", max: "100", value: String(value), attrs: { "aria-label": s("progress") },
        on: { input: (e) => {
          undo.lazyUndo();
          block.value = Number(e.target.value);
          bar.firstChild.style.width = `${block.value}%`;
          label.textContent = `${block.value}%`;
          save();
        } } });
      return h("div", { className: "progress-body" }, bar, range, label);
    },
    goal(block) {
      const count = h("span", { className: "goal-count", text: `${Number(block.cur) || 0} / ${Number(block.target) || 0}` });
      const step = (d) => change(() => { block.cur = Math.max(0, (Number(block.cur) || 0) + d); });
      return h("div", { className: "goal-body" },
        text(block, "label", { className: "goal-label", placeholder: s("placeholderGoal") }),
        h("button", { className: "btn small", text: "−", on: { click: () => step(-1) } }), count,
        h("button", { className: "btn small", text: "+", on: { click: () => step(1) } }),
        input(block, "target", { type: "number", min: "1", className: "goal-target", attrs: { "aria-label": s("target") } }));
    },
    drawing: (block) => drawing(block),
    mindmap: (block) => mindmap(block),
    synced: (block) => synced(block),
    secret(block) {
      if (typeof CV.secretEl === "function") return CV.secretEl(block);
      const field = h("input", { type: "password", className: "secret-value", value: String(block.value ?? ""), placeholder: s("placeholderPassword"), attrs: { autocomplete: "off", "aria-label": s("placeholderPassword") },
        on: { input: (e) => { block.value = e.target.value; save(); } } });
      return h("div", { className: "secret-body" }, field,
        h("button", { className: "btn small", text: s("show"), on: { click: (e) => { field.type = field.type === "password" ? "text" : "password"; e.target.textContent = field.type === "password" ? s("show") : s("hide"); } } }),
        copyButton(() => field.value));
    },
    cred(block) {
      if (typeof CV.credEl === "function") return CV.credEl(block);
      const row = (label, field, type = "text") => h("label", { className: "cred-row" }, h("span", { text: label }),
        h("input", { type, value: String(block[field] ?? ""), attrs: { autocomplete: "off" }, on: { input: (e) => { block[field] = e.target.value; save(); } } }));
      return h("div", { className: "cred-body" }, row(s("credSite"), "site"), row("URL", "url", "url"), row(s("credUser"), "user"), row(s("credPassword"), "pass", "password"), row(s("credNotes"), "notes"));
    },
    aiSummary(block) {
      const body = text(block, "text", { className: "ai-summary-text" });
      return h("div", { className: "ai-summary-body" }, body,
        h("div", { className: "ai-summary-bar" },
          h("button", { className: "btn small", text: String(block.label || s("aiSummaryLabel")), on: { click: (e) => hooks.summarize(block, e.currentTarget) } }),
          h("button", { className: "btn small", text: s("aiSettings"), on: { click: () => CV.openSettings() } })));
    },
  };

  // ---------- drawing, mind map, synced blocks ----------

  function drawing(block) {
    const canvas = h("canvas", { width: 640, height: 280, className: "draw-canvas" });
    const paint = () => {
      const g = canvas.getContext?.("2d");
      if (!g) return;
      g.clearRect(0, 0, canvas.width, canvas.height);
      g.lineWidth = 2;
      g.lineCap = "round";
      g.strokeStyle = "#7aa2f7";
      for (const stroke of Array.isArray(block.strokes) ? block.strokes : []) {
        g.beginPath();
        for (let i = 0; i + 1 < stroke.length; i += 2) (i ? g.lineTo : g.moveTo).call(g, stroke[i], stroke[i + 1]);
        g.stroke();
      }
    };
    let current = null;
    const point = (e) => {
      const r = canvas.getBoundingClientRect();
      return [Math.round(((e.clientX - r.left) / (r.width || 1)) * canvas.width), Math.round(((e.clientY - r.top) / (r.height || 1)) * canvas.height)];
    };
    canvas.addEventListener("pointerdown", (e) => {
      if (!block._edit) return;
      undo.pushUndo();
      current = point(e);
      block.strokes = [...(block.strokes || []), current];
      canvas.setPointerCapture?.(e.pointerId);
    });
    canvas.addEventListener("pointermove", (e) => {
      if (!current) return;
      current.push(...point(e));
      paint();
    });
    canvas.addEventListener("pointerup", () => {
      if (!current) return;
      current = null;
      try { block.data = canvas.toDataURL("image/png"); } catch { /* no canvas backend */ }
      save();
    });
    win.setTimeout(paint, 0);
    return h("div", { className: "draw-body" }, canvas,
      h("div", { className: "draw-bar" },
        h("button", { className: "btn small", text: block._edit ? s("done") : s("edit"), on: { click: () => change(() => { block._edit = !block._edit; }) } }),
        block._edit ? h("button", { className: "btn small", text: s("clear"), on: { click: () => change(() => { block.strokes = []; delete block.data; }) } }) : null));
  }

  function mindmap(block) {
    if (!block.tree || typeof block.tree !== "object") block.tree = { t: s("centralIdea"), kids: [] };
    const node = (n, parent, depth) => {
      const field = h("input", { className: "mind-node", value: String(n.t ?? ""), attrs: { "aria-label": s("centralIdea") },
        on: { input: (e) => { undo.lazyUndo(); n.t = e.target.value; save(); } } });
      const li = h("li", {}, field,
        h("button", { className: "icon-btn", text: "+", title: s("addChild"), on: { click: () => change(() => { n.kids = [...(n.kids || []), { t: "", kids: [] }]; }) } }),
        parent ? h("button", { className: "icon-btn", text: "×", title: s("remove"), on: { click: () => change(() => { parent.kids = parent.kids.filter((k) => k !== n); }) } }) : null);
      const kids = Array.isArray(n.kids) ? n.kids : [];
      if (kids.length && depth < 20) li.append(h("ul", {}, ...kids.map((k) => node(k, n, depth + 1))));
      return li;
    };
    return h("ul", { className: "mindmap-body" }, node(block.tree, null, 0));
  }

  function synced(block) {
    const key = String(block.key || "");
    const cache = state.syncCache;
    const proxy = { text: cache[key] ?? "" };
    const area = text(proxy, "text", { className: "synced-text", placeholder: s("syncedBlock") });
    area.addEventListener("input", () => {
      cache[key] = proxy.text;
      win.clearTimeout(area._syncTimer);
      area._syncTimer = win.setTimeout(() => CV.api.setSetting?.(`sync:${key}`, proxy.text), 600);
    });
    if (!(key in cache) && key) {
      CV.api.getSetting?.(`sync:${key}`).then((value) => {
        cache[key] = typeof value === "string" ? CV.sanitizeHtml(value) : "";
        if (!area.textContent) area.innerHTML = cache[key];
      }).catch(() => {});
    }
    return h("div", { className: "synced-body" }, h("small", { className: "block-note", text: `🔄 ${s("syncedBlock")} ${key}` }), area);
  }

  // ---------- rows, grip and dragging ----------

  let dragFrom = -1;

  function clearDropMarks() {
    for (const el of host()?.querySelectorAll(".drop-above, .drop-below") || []) el.classList.remove("drop-above", "drop-below");
  }

  function rowFor(block, index) {
    const entry = blockType(block.type);
    env.index = index;
    const row = h("div", { className: `block block-${entry.type}`, dataset: { index: String(index) } });
    if (block.align && /^(left|center|right|justify)$/.test(block.align)) row.setAttribute("align", block.align);
    const font = FONTS.find(([id]) => id === block.font);
    if (font && (font[0] !== "custom" || CV.storage.readText("userFontUrl"))) row.style.fontFamily = font[2];
    const grip = h("span", { className: "block-grip", text: "⋮⋮", title: s("grip"), draggable: true, attrs: { "aria-hidden": "true" } });
    grip.addEventListener("dragstart", (e) => {
      dragFrom = Number(row.dataset.index);
      e.dataTransfer?.setData("text/plain", "");
      if (e.dataTransfer) e.dataTransfer.effectAllowed = "move";
      row.classList.add("dragging");
    });
    grip.addEventListener("dragend", () => {
      dragFrom = -1;
      row.classList.remove("dragging");
      clearDropMarks();
    });
    let body;
    try {
      body = entry.render(block, env);
    } catch (error) {
      body = h("div", { className: "block-error", text: error.message || String(error) });
    }
    row.append(grip, h("div", { className: "block-content" }, body));
    const open = (Array.isArray(block.c) ? block.c : []).filter((c) => c && !c.resolved).length;
    if (open) row.append(h("span", { className: "comment-badge", text: `💬 ${open}`, title: s("comments", { n: open }) }));
    if (block.pin) row.classList.add("pinned");
    return row;
  }

  /** Moves block `from` to the place before `to` (a drop index in 0..length). */
  function moveBlock(from, to) {
    if (from < 0 || from >= state.blocks.length) return false;
    const target = to > from ? to - 1 : to;
    if (target === from) return false;
    change(() => {
      const [block] = state.blocks.splice(from, 1);
      state.blocks.splice(target, 0, block);
    });
    return true;
  }

  function wireDrag(el) {
    el.addEventListener("dragover", (e) => {
      if (dragFrom < 0) return;
      const row = e.target.closest?.(".block");
      if (!row || !el.contains(row)) return;
      e.preventDefault();
      const r = row.getBoundingClientRect();
      const above = e.clientY < r.top + r.height / 2;
      clearDropMarks();
      row.classList.add(above ? "drop-above" : "drop-below");
    });
    el.addEventListener("dragleave", (e) => {
      if (e.target === el) clearDropMarks();
    });
    el.addEventListener("drop", (e) => {
      if (dragFrom < 0) return;
      e.preventDefault();
      const row = e.target.closest?.(".block");
      clearDropMarks();
      if (!row) return;
      const r = row.getBoundingClientRect();
      const index = Number(row.dataset.index) + (e.clientY < r.top + r.height / 2 ? 0 : 1);
      const from = dragFrom;
      dragFrom = -1;
      moveBlock(from, index);
    });
  }

  // ---------- whole list ----------

  const rowCache = new WeakMap();

  function renderBlocks() {
    const el = host();
    if (!el) return;
    slash.close();
    mentions.close();
    if (!state.blocks.length) state.blocks.push(newBlock("p"));
    env.numbers = headingNumbers();
    const rows = [];
    const ro = readOnly();
    state.blocks.forEach((block, i) => {
      // A block that did not change since it was drawn, in the same context, keeps its row.
      const key = `${JSON.stringify(block)}|${block.type === "numbered" ? numberedIndex(state.blocks, i) : ""}|${env.numbers?.get(block) ?? ""}|${ro}`;
      const cached = rowCache.get(block);
      let row;
      if (cached && cached.key === key) {
        row = cached.row;
        row.dataset.index = String(i);
      } else {
        row = rowFor(block, i);
        rowCache.set(block, { key, row });
      }
      rows.push(row);
    });
    // Rows already in place stay in the document; only new or moved rows are inserted.
    let cursor = el.firstChild;
    for (const row of rows) {
      if (cursor === row) cursor = cursor.nextSibling;
      else el.insertBefore(row, cursor);
    }
    while (cursor) {
      const next = cursor.nextSibling;
      cursor.remove();
      cursor = next;
    }
    maskHiddenMentions(el);
    doc.dispatchEvent(new win.CustomEvent("cv:blocks-rendered", { detail: { count: state.blocks.length } }));
  }

  /** Mentions of hidden pages show no title. */
  function maskHiddenMentions(el) {
    const hidden = new Set(state.pages.filter((p) => p.props && (typeof p.props === "string" ? p.props.includes("_hidden") : p.props._hidden)).map((p) => p.id));
    if (!hidden.size) return;
    for (const a of el.querySelectorAll("a.mention[data-page]")) {
      if (hidden.has(a.dataset.page) && !state.hiddenUnlocks.has(a.dataset.page)) {
        a.textContent = s("hiddenPage");
        a.title = s("passwordRequired");
      }
    }
  }

  /** Clicking below the last block appends an empty paragraph (unless the last one is). */
  function wireBlankArea() {
    const article = doc.getElementById("page");
    article?.addEventListener("click", (e) => {
      if (e.button !== 0 || e.ctrlKey || e.metaKey || e.shiftKey || e.altKey || !state.current || readOnly()) return;
      if (e.target.closest(".block, input, button, select, textarea, a, [contenteditable='true']")) return;
      const list = host();
      const last = list?.lastElementChild;
      if (!last || e.clientY <= last.getBoundingClientRect().bottom) return;
      const lastBlock = state.blocks[state.blocks.length - 1];
      if (lastBlock?.type === "p" && !lastBlock.text) {
        focusBlock(state.blocks.length - 1);
        return;
      }
      change(() => state.blocks.push(newBlock("p")));
      focusBlock(state.blocks.length - 1);
    });
  }

  const slash = createSlashMenu({ win, CV, s, change, renderBlocks, focusBlock, indexOf, pickFiles, undo });
  const mentions = createMentionMenu({ win, CV, s, save });

  // ---------- public ----------

  CV.renderBlocks = renderBlocks;
  CV.focusBlock = focusBlock;
  CV.undoBlockEdit = function undoBlockEdit() {
    if (!undo.undo()) return false;
    renderBlocks();
    save();
    return true;
  };
  CV.redoBlockEdit = function redoBlockEdit() {
    if (!undo.redo()) return false;
    renderBlocks();
    save();
    return true;
  };
  doc.addEventListener("cv:page-opened", () => undo.reset());

  const list = host();
  if (list) wireDrag(list);
  wireBlankArea();
  installFormatBar({ win, CV, s, save, undo });

  return { hooks, change, renderBlocks, focusBlock, moveBlock, undo, env, uploadFile, pickFiles, download, sanitizeBlock: (b) => sanitizeBlock(b, CV.sanitizeHtml), BLOCK_TABLE };
}
