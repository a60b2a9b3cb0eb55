// The floating bar over a text selection inside a block: inline formats, link, colours,
// highlights and the selection's word and character counts.
import { safeHttpUrl } from "../shell/safe.js";
import { floating } from "./floating.js";

export const TEXT_COLOURS = [["#e4e4e3", "tc-gray"], ["#e06c75", "tc-red"], ["#d19a66", "tc-orange"], ["#e5c07b", "tc-yellow"], ["#98c379", "tc-green"], ["#56b6c2", "tc-cyan"], ["#7aa2f7", "tc-blue"], ["#c678dd", "tc-purple"]];
export const HIGHLIGHTS = [["transparent", ""], ["#fff3bf", "hl-yellow"], ["#ffd8a8", "hl-orange"], ["#d3f9d8", "hl-green"], ["#d0ebff", "hl-blue"], ["#e5dbff", "hl-purple"], ["#ffdeeb", "hl-pink"]];

/** "<words>w - <characters>c" of a selection's text. */
export function selectionCounts(text, s) {
  const value = String(text ?? "");
  const words = value.trim() ? value.trim().split(/\s+/).length : 0;
  return s("counts", { w: words, c: value.length });
}

export function installFormatBar({ win, CV, s, save, undo }) {
  const doc = win.document;
  const { h } = CV;
  const box = floating(doc, "fmtbar", "format-bar");
  let bar = null;
  let field = null;
  let savedRange = null;

  const editableOfSelection = () => {
    const sel = win.getSelection();
    if (!sel || !sel.rangeCount || sel.isCollapsed) return null;
    const node = sel.anchorNode?.nodeType === 1 ? sel.anchorNode : sel.anchorNode?.parentElement;
    const el = node?.closest?.("#blocks [contenteditable='true'][data-field]");
    if (!el || !el.contains(sel.focusNode)) return null;
    if (el.closest(".code-body, .math-body")) return null;
    return el;
  };

  function hide() {
    box.hide();
    bar = null;
    field = null;
  }

  /** Wraps the saved selection in an element. */
  function wrap(tag, props) {
    const sel = win.getSelection();
    if (savedRange) {
      sel.removeAllRanges();
      sel.addRange(savedRange);
    }
    if (!sel.rangeCount) return;
    const range = sel.getRangeAt(0);
    const el = h(tag, props);
    el.append(range.extractContents());
    range.insertNode(el);
    sel.removeAllRanges();
    const after = doc.createRange();
    after.selectNodeContents(el);
    sel.addRange(after);
  }

  function unwrapMarks() {
    const sel = win.getSelection();
    if (!sel.rangeCount) return;
    for (const mark of [...field.querySelectorAll("mark")]) {
      if (sel.getRangeAt(0).intersectsNode(mark)) mark.replaceWith(...mark.childNodes);
    }
  }

  function after() {
    if (!field) return;
    field.dispatchEvent(new win.Event("input", { bubbles: true }));
    save();
  }

  function act(fn) {
    return (e) => {
      e.preventDefault();
      if (!field) return;
      undo.pushUndo();
      fn();
      after();
    };
  }

  const exec = (command) => act(() => doc.execCommand(command));

  function show(el) {
    const sel = win.getSelection();
    savedRange = sel.getRangeAt(0).cloneRange();
    field = el;
    if (!bar) {
      bar = box.show();
      bar.setAttribute("role", "toolbar");
    }
    CV.clear(bar);
    bar.append(
      h("span", { className: "format-count", text: selectionCounts(sel.toString(), s) }),
      h("button", { className: "fmt-btn", title: s("bold"), innerHTML: "<b>B</b>", on: { click: exec("bold") } }),
      h("button", { className: "fmt-btn", title: s("italic"), innerHTML: "<i>I</i>", on: { click: exec("italic") } }),
      h("button", { className: "fmt-btn", title: s("underline"), innerHTML: "<u>U</u>", on: { click: exec("underline") } }),
      h("button", { className: "fmt-btn", title: s("strike"), innerHTML: "<s>S</s>", on: { click: exec("strikeThrough") } }),
      h("button", { className: "fmt-btn", title: s("superscript"), text: "x²", on: { click: exec("superscript") } }),
      h("button", { className: "fmt-btn", title: s("subscript"), text: "x₂", on: { click: exec("subscript") } }),
      h("button", { className: "fmt-btn", title: s("inlineCode"), text: "</>", on: { click: act(() => wrap("code", {})) } }),
      h("button", { className: "fmt-btn", title: s("link"), text: "🔗", on: { click: async (e) => {
        e.preventDefault();
        const target = field;
        const range = savedRange;
        const answer = await CV.modalPrompt("", s("linkUrl"), { value: "https://" });
        const url = safeHttpUrl(answer || "");
        if (!url) return;
        field = target;
        savedRange = range;
        undo.pushUndo();
        wrap("a", { href: url, target: "_blank", rel: "noopener noreferrer" });
        after();
      } } }),
      h("button", { className: "fmt-btn", title: s("readSelection"), text: "🔊", on: { click: (e) => {
        e.preventDefault();
        const text = savedRange?.toString() || "";
        if (text && win.speechSynthesis && win.SpeechSynthesisUtterance) win.speechSynthesis.speak(new win.SpeechSynthesisUtterance(text));
      } } }),
      h("span", { className: "fmt-sep" }),
      ...TEXT_COLOURS.map(([colour, cls]) => h("button", { className: `fmt-swatch ${cls}`, title: colour, attrs: { "aria-label": colour }, style: `background:${colour}`,
        on: { click: act(() => wrap("span", { className: cls })) } })),
      h("span", { className: "fmt-sep" }),
      ...HIGHLIGHTS.map(([colour, cls]) => h("button", { className: "fmt-swatch fmt-hl", title: colour, attrs: { "aria-label": colour }, style: `background:${colour}`,
        on: { click: act(() => (cls ? wrap("mark", { className: cls }) : unwrapMarks())) } })));
    place(sel.getRangeAt(0).getBoundingClientRect());
  }

  function place(rect) {
    const w = bar.offsetWidth || 420;
    const hgt = bar.offsetHeight || 36;
    const left = Math.min(Math.max(8, rect.left + rect.width / 2 - w / 2), win.innerWidth - w - 8);
    const top = rect.top - hgt - 8 >= 8 ? rect.top - hgt - 8 : Math.min(rect.bottom + 8, win.innerHeight - hgt - 8);
    bar.style.left = `${Math.max(8, left)}px`;
    bar.style.top = `${Math.max(8, top)}px`;
  }

  // Pressing a button of the bar keeps the selection.
  box.el.addEventListener("mousedown", (e) => {
    if (e.target.tagName !== "INPUT") e.preventDefault();
  });

  doc.addEventListener("selectionchange", () => {
    const el = editableOfSelection();
    if (el) {
      if (!win.getSelection().toString().trim()) return hide();
      show(el);
    } else if (bar && !bar.contains(doc.activeElement)) {
      hide();
    }
  });
  doc.addEventListener("contextmenu", (e) => {
    const el = editableOfSelection();
    if (!el || !el.contains(e.target)) return;
    e.preventDefault();
    show(el);
    place({ left: e.clientX, top: e.clientY, width: 0, bottom: e.clientY });
  });
  doc.addEventListener("keydown", (e) => {
    if (e.key === "Escape") hide();
  });
}
