// The workspace's right-click menu: cut, copy, paste and select all on editable targets, copy
// elsewhere, and "Inspect". Menus of the workspace's own (which prevent the default) keep theirs.
import { makerFor } from "../../shell/dom.js";
import { isInspectorNode } from "./elements-view.js";

const TAB_STRIP = "#browserTabbar, .browser-tab, .browser-tab-context";
const MENU_ROOM = 190;

/** The editable element a right-click landed in, or null. */
export function editableTarget(el) {
  if (!el || el.nodeType !== 1) return null;
  if (el.tagName === "TEXTAREA") return el;
  if (el.tagName === "INPUT" && !["checkbox", "radio", "button", "submit", "reset", "file", "image", "color", "range"].includes(el.type)) return el;
  if (el.isContentEditable) return el;
  return null;
}

/** Inserts plain text at the selection of a field or an editable element, then fires "input". */
export function insertPlainText(target, text) {
  const win = target.ownerDocument.defaultView;
  const value = String(text ?? "");
  if (target.tagName === "INPUT" || target.tagName === "TEXTAREA") {
    const start = target.selectionStart ?? target.value.length;
    const end = target.selectionEnd ?? start;
    target.setRangeText(value, start, end, "end");
  } else {
    const selection = win.getSelection();
    let range = selection && selection.rangeCount ? selection.getRangeAt(0) : null;
    if (!range || !target.contains(range.commonAncestorContainer)) {
      range = target.ownerDocument.createRange();
      range.selectNodeContents(target);
      range.collapse(false);
    }
    range.deleteContents();
    const node = target.ownerDocument.createTextNode(value);
    range.insertNode(node);
    range.setStartAfter(node);
    range.collapse(true);
    selection?.removeAllRanges();
    selection?.addRange(range);
  }
  target.dispatchEvent(new win.InputEvent("input", { bubbles: true, inputType: "insertFromPaste", data: value }));
}

function selectedText(target) {
  if (target && (target.tagName === "INPUT" || target.tagName === "TEXTAREA")) {
    return target.value.slice(target.selectionStart ?? 0, target.selectionEnd ?? 0);
  }
  const sel = target?.ownerDocument.defaultView.getSelection();
  return sel ? sel.toString() : "";
}

/** win, s(key), copyText(text), inspect(el). */
export function installContextMenu({ win, s, copyText, inspect }) {
  const doc = win.document;
  const h = makerFor(doc);
  let menu = null;
  let release = null;

  function close() {
    if (!menu) return;
    menu.remove();
    menu = null;
    release?.();
    release = null;
  }

  function run(action, target, editable) {
    close();
    if (action === "inspect") return inspect(target);
    if (action === "copy") {
      const text = selectedText(editable) || selectedText(null) || String(target.textContent ?? "").replace(/\s+/g, " ").trim().slice(0, 500);
      return copyText(text);
    }
    if (!editable) return undefined;
    editable.focus();
    if (action === "selectAll") {
      if (editable.select) editable.select();
      else {
        const range = doc.createRange();
        range.selectNodeContents(editable);
        const sel = win.getSelection();
        sel.removeAllRanges();
        sel.addRange(range);
      }
      return undefined;
    }
    if (action === "cut") {
      const text = selectedText(editable);
      if (!text) return undefined;
      return copyText(text).then((ok) => {
        if (ok) insertPlainText(editable, "");
      });
    }
    if (action === "paste") {
      return Promise.resolve()
        .then(() => win.navigator.clipboard.readText())
        .then((text) => insertPlainText(editable, text), () => undefined);
    }
    return undefined;
  }

  function openAt(x, y, target) {
    close();
    const editable = editableTarget(target);
    const items = [
      editable && ["cut", s("cut")],
      ["copy", s("copy")],
      editable && ["paste", s("paste")],
      editable && ["selectAll", s("selectAll")],
      ["inspect", s("inspect")],
    ].filter(Boolean);
    menu = h("div", { id: "elementInspectorMenu", className: "ei-menu", attrs: { role: "menu", "data-element-inspector": "" } },
      ...items.map(([action, label]) => h("button", { type: "button", className: "ei-menu-item", text: label, attrs: { role: "menuitem" }, dataset: { action },
        on: { mousedown: (e) => e.preventDefault(), click: () => run(action, target, editable) } })));
    menu.style.left = `${Math.max(0, Math.min(x, win.innerWidth - MENU_ROOM))}px`;
    menu.style.top = `${Math.max(0, Math.min(y, win.innerHeight - MENU_ROOM))}px`;
    doc.body.append(menu);
    if (typeof win.CV?.holdOverlay === "function") release = win.CV.holdOverlay();
    menu.querySelector("button")?.focus({ preventScroll: true });
  }

  win.addEventListener("contextmenu", (e) => {
    const target = e.target;
    if (e.defaultPrevented || !target || target.nodeType !== 1) return;
    if (isInspectorNode(target) || target.closest(TAB_STRIP)) return;
    e.preventDefault();
    openAt(e.clientX, e.clientY, target);
  });
  win.addEventListener("mousedown", (e) => {
    if (menu && !menu.contains(e.target)) close();
  }, true);
  win.addEventListener("keydown", (e) => {
    if (menu && e.key === "Escape") {
      e.stopPropagation();
      close();
    }
  }, true);
  win.addEventListener("blur", close);

  return { openAt, close, get menu() {
    return menu;
  } };
}
