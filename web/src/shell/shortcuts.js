// Global keyboard shortcuts of the workspace.
import { SHELL_STRINGS } from "./shell-strings.js";

const inText = (el) => Boolean(el && (el.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(el.tagName)));
// Form fields keep their own undo; the block editor's text is undone by the workspace.
const inFormField = (el) => Boolean(el && /^(INPUT|TEXTAREA|SELECT)$/.test(el.tagName));
// Views where the pages themselves are in sight: a structural undo there is seen, not silent.
const PAGE_VIEWS = new Set(["page", "home", "empty-state"]);

export function installShortcuts(ctx) {
  const { CV, doc, win, $ } = ctx;
  const s = ctx.strings(SHELL_STRINGS);
  const { state } = CV;

  function undo(e) {
    if (inFormField(doc.activeElement)) return;
    const actionAt = state.actionHistory.at(-1)?.at ?? 0;
    if (actionAt > (state.lastBlockEditAt ?? 0)) {
      if (!PAGE_VIEWS.has(state.view)) return;
      e.preventDefault();
      CV.undoAction().then((action) => {
        if (action) ctx.toast(action.type === "delete" ? s("restored", { title: action.title || ctx.t("Untitled") }) : s("undone"));
      });
    } else if (state.current && state.view === "page") {
      e.preventDefault();
      CV.undoBlockEdit();
    }
  }

  function onKey(e) {
    // Nothing behind the PIN lock answers a key.
    if (CV.isLocked()) return;
    const mod = e.ctrlKey || e.metaKey;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (e.key === "Escape") {
      CV.closePalette();
      CV.closeModal();
      $("findbar")?.classList.add("hidden");
      doc.body.classList.remove("reader-mode");
      state.msel.clear();
      CV.renderSelection();
      return;
    }
    if (mod && e.shiftKey && (e.code === "Space" || key === " ")) {
      e.preventDefault();
      CV.openCapture();
      return;
    }
    if (!mod) {
      if ((e.key === "Delete" || e.key === "Backspace") && state.msel.size && !inText(doc.activeElement)) {
        e.preventDefault();
        state.blocks = state.blocks.filter((_, i) => !state.msel.has(i));
        state.msel.clear();
        CV.renderBlocks();
        CV.renderSelection();
        CV.scheduleSave();
      }
      return;
    }
    if (key === "k") {
      e.preventDefault();
      CV.openPalette();
    } else if (key === "f" && state.current) {
      e.preventDefault();
      $("findbar")?.classList.remove("hidden");
      $("findInput")?.focus();
    } else if (key === "z" && !e.shiftKey) {
      undo(e);
    } else if ((key === "y" || (key === "z" && e.shiftKey)) && state.current && !inFormField(doc.activeElement)) {
      e.preventDefault();
      CV.redoBlockEdit();
    } else if (e.altKey && key === "n") {
      e.preventDefault();
      CV.createBlankPage();
    } else if (key === "e" && state.current && !inText(doc.activeElement)) {
      if (typeof CV.exportMarkdown !== "function") return;
      e.preventDefault();
      CV.exportMarkdown();
    } else if (key === "p" && state.current) {
      e.preventDefault();
      win.print();
    } else if (e.shiftKey && key === "l") {
      e.preventDefault();
      CV.cycleTheme();
    } else if (/^[1-9]$/.test(key) && !inText(doc.activeElement)) {
      const id = [...state.favs][Number(key) - 1];
      if (id) {
        e.preventDefault();
        CV.openPage(id);
      }
    }
  }

  doc.addEventListener("keydown", onKey);
  return onKey;
}
