// In-app notices and dialogs: the toast, the modal, the confirm panel and the text prompt.
// The workspace never calls the engine's alert, confirm or prompt: in the desktop program those
// block the whole window (and can never be answered without a display).
import { h, clear } from "./dom.js";

export const TOAST_EVENT = "cv:toast";

/** ctx: { doc, t, okText } (t translates the shell's own words; okText() is the word for OK). */
export function createDialogs({ doc, t = (key) => key, okText: okWord = () => "OK" }) {
  const $ = (id) => doc.getElementById(id);
  let onModalClose = null;

  function closeModal() {
    const modal = $("modal");
    if (!modal || modal.classList.contains("hidden")) return;
    modal.classList.add("hidden");
    clear($("modalCard"));
    const done = onModalClose;
    onModalClose = null;
    done?.();
  }

  /** Shows content (a node or a text) in the modal. A modal still open is closed (and answered) first. */
  function showModal(content, { className = "", onClose } = {}) {
    const modal = $("modal");
    const card = $("modalCard");
    if (!modal || !card) return null;
    if (onModalClose) closeModal();
    clear(card);
    card.className = `modal-card ${className}`.trim();
    if (typeof content === "string") card.append(h("p", { text: content }));
    else card.append(content);
    modal.classList.remove("hidden");
    onModalClose = onClose || null;
    card.querySelector("input, textarea, select, button")?.focus();
    return card;
  }

  /**
   * A question with two answers; resolves true (OK) or false (cancel). Escape or closing answers
   * `dismissed` (false unless given: a question where neither button is a safe default passes null).
   */
  function confirmPanel(message, { title = "", okText = okWord(), cancelText = t("Cancel"), danger = false, dismissed = false } = {}) {
    return new Promise((resolve) => {
      let settled = false;
      const finish = (value) => {
        if (settled) return;
        settled = true;
        resolve(value);
        closeModal();
      };
      const lines = String(message ?? "").split("\n").map((line) => h("p", { text: line }));
      const ok = h("button", { className: `btn primary${danger ? " danger" : ""}`, type: "button", text: okText, on: { click: () => finish(true) } });
      const cancel = h("button", { className: "btn", type: "button", text: cancelText, on: { click: () => finish(false) } });
      const panel = h("div", { className: "modal-prompt modal-confirm", attrs: { role: "alertdialog" } },
        title ? h("h3", { text: title }) : null,
        ...lines,
        h("div", { className: "modal-actions" }, cancel, ok));
      // Enter answers with the focused button, never with "OK" behind the user's back.
      panel.addEventListener("keydown", (e) => {
        if (e.key !== "Enter") return;
        e.preventDefault();
        const focused = doc.activeElement;
        if (focused === ok) finish(true);
        else if (focused === cancel) finish(false);
      });
      showModal(panel, { onClose: () => finish(dismissed) });
      // A destructive answer is never the default one.
      (danger ? cancel : ok).focus();
    });
  }

  /** A text prompt; resolves with the value, or null when cancelled. */
  function modalPrompt(title, message, { value = "", type = "text", placeholder = "" } = {}) {
    return new Promise((resolve) => {
      let settled = false;
      const finish = (result) => {
        if (settled) return;
        settled = true;
        resolve(result);
        closeModal();
      };
      const input = h("input", { type, value, placeholder, className: "modal-input", attrs: { "aria-label": title || message } });
      input.addEventListener("keydown", (e) => {
        if (e.key === "Enter") finish(input.value);
      });
      const form = h("div", { className: "modal-prompt" },
        title ? h("h3", { text: title }) : null,
        message ? h("p", { text: message }) : null,
        input,
        h("div", { className: "modal-actions" },
          h("button", { className: "btn", type: "button", text: t("Cancel"), on: { click: () => finish(null) } }),
          h("button", { className: "btn primary", type: "button", text: okWord(), on: { click: () => finish(input.value) } })));
      showModal(form, { onClose: () => finish(null) });
      input.focus();
    });
  }

  /**
   * A short notice at the bottom of the window; announced as "cv:toast" for surfaces that echo it.
   * `action: { label, run }` adds one button (an "Undo", say): pressing it runs `run` and removes
   * the notice. A notice with a button stays longer, so there is time to reach it.
   */
  function toast(message, { timeout, action = null } = {}) {
    const text = String(message ?? "");
    let host = doc.querySelector(".toasts");
    if (!host) {
      host = h("div", { className: "toasts", attrs: { role: "status", "aria-live": "polite" } });
      doc.body.append(host);
    }
    const withAction = Boolean(action && action.label && typeof action.run === "function");
    // A plain notice is its text; one with a button holds the text beside it.
    const item = withAction ? h("div", { className: "toast with-action" }, h("span", { className: "toast-text", text })) : h("div", { className: "toast", text });
    if (withAction) {
      let used = false;
      item.append(h("button", {
        className: "toast-action",
        type: "button",
        text: action.label,
        on: {
          click: () => {
            if (used) return;
            used = true;
            item.remove();
            action.run();
          },
        },
      }));
    }
    host.append(item);
    doc.defaultView.setTimeout(() => item.remove(), timeout ?? (action ? 8000 : 3200));
    doc.dispatchEvent(new doc.defaultView.CustomEvent(TOAST_EVENT, { detail: { message: text } }));
    return item;
  }

  return { showModal, closeModal, confirmPanel, modalPrompt, toast };
}
