// Ask AI: the inline panel under a block (text starting with ">") and the dialog. The answer is
// streamed in, shown, and only then put into the page; a failure stays in the status line.
import { chatRequest, isEditIntent } from "./ai-request.js";
import { markdownToBlocks } from "./markdown.js";
import { pageToMarkdown } from "./export.js";
import { textToBlockHtml } from "../shell/safe.js";

const MODEL_KEY = "cvAiModel";
// Blocks a Markdown round trip cannot carry: kept when the page is rewritten.
const KEPT_ON_REWRITE = new Set(["table", "image", "gallery", "video", "audio", "file", "pdf", "model3d", "embed", "bookmark", "draw", "mindmap", "sync", "secret", "cred", "progress", "goal", "math", "aiSummary"]);

/** Reads a streamed response body as text, calling `onText` with the text so far. */
export async function readStream(res, onText) {
  if (!res.ok) throw new Error((await res.text().catch(() => "")) || `HTTP ${res.status}`);
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let text = "";
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    text += decoder.decode(value, { stream: true });
    onText(text);
  }
  return text + decoder.decode();
}

/** The page after a rewrite: the new blocks, then every block the rewrite could not carry. */
export function rewrittenPage(oldBlocks, newBlocks, askingBlock) {
  const kept = oldBlocks.filter((b) => b !== askingBlock && (KEPT_ON_REWRITE.has(b.type) || (b.type === "todo" && b.due)));
  const dueByText = new Map(oldBlocks.filter((b) => b.type === "todo" && b.due).map((b) => [b.text, b.due]));
  const merged = newBlocks.map((b) => (b.type === "todo" && dueByText.has(b.text) ? { ...b, due: dueByText.get(b.text) } : b));
  const mergedTexts = new Set(merged.filter((b) => b.type === "todo" && b.due).map((b) => b.text));
  return [...merged, ...kept.filter((b) => !(b.type === "todo" && mergedTexts.has(b.text)))];
}

export function installAskAi({ win, CV, s, editor }) {
  const doc = win.document;
  const { h, state } = CV;
  const panels = new Map(); // block → panel

  async function loadModels(select) {
    CV.clear(select);
    let list = [];
    let active = "";
    try {
      const res = await CV.api.models?.();
      list = Array.isArray(res?.models) ? res.models : [];
      active = res?.active || "";
    } catch {
      list = [];
    }
    if (!list.length) {
      select.append(h("option", { value: "", text: s("installModel") }));
      return;
    }
    const last = CV.storage.readText(MODEL_KEY) || active;
    for (const m of list) {
      const id = typeof m === "string" ? m : m.id;
      select.append(h("option", { value: id, text: typeof m === "string" ? m : m.name || m.id, selected: id === last }));
    }
  }

  /**
   * One Ask AI surface (panel or dialog body). `target` is the asking block (or null);
   * `options.onAnswer(text)` receives the answer instead of the page.
   */
  function askView({ question = "", target = null, onAnswer = null, onDone = () => {} }) {
    const field = h("textarea", { className: "ask-question", value: question, rows: 2, attrs: { "aria-label": s("askAi") } });
    const model = h("select", { className: "ask-model", attrs: { "aria-label": s("model") }, on: { change: (e) => CV.storage.writeText(MODEL_KEY, e.target.value) } });
    const status = h("div", { className: "ask-status", attrs: { role: "status" } });
    const answer = h("div", { className: "ask-answer" });
    const actions = h("div", { className: "ask-actions" });
    const askButton = h("button", { className: "btn primary", text: s("ask") });
    loadModels(model);
    let busy = false;

    async function ask() {
      if (busy) return;
      const q = field.value.trim();
      CV.clear(actions);
      answer.textContent = "";
      if (!q) return void (status.textContent = s("emptyQuestion"));
      if (!model.value) return void (status.textContent = s("noModel"));
      CV.storage.writeText(MODEL_KEY, model.value);
      const edit = !onAnswer && isEditIntent(q);
      const others = state.blocks.filter((b) => b !== target && !(b.type === "p" && !String(b.text || "").trim()));
      const body = chatRequest({
        question: q, model: model.value, pageId: state.current?.id, title: state.current?.title,
        bodyMarkdown: edit ? pageToMarkdown("", CV.safeBlocks(others)).trim() : "", edit,
      });
      busy = true;
      status.textContent = s("aiWorking");
      let text = "";
      try {
        const res = await win.fetch("/api/ai/chat", { method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
        text = await readStream(res, (sofar) => { answer.textContent = sofar; });
      } catch (error) {
        busy = false;
        status.textContent = error?.message || s("aiUnavailable");
        return;
      }
      busy = false;
      if (!text.trim()) return void (status.textContent = s("emptyAnswer"));
      status.textContent = "";
      if (onAnswer) {
        onAnswer(text);
        onDone();
        return;
      }
      const blocks = markdownToBlocks(text);
      const list = blocks.length ? blocks : [{ type: "p", text: textToBlockHtml(text.trim()) }];
      const insert = () => {
        editor.change(() => {
          const at = target ? state.blocks.indexOf(target) : -1;
          if (at >= 0) state.blocks.splice(at, 1, ...list);
          else state.blocks.push(...list);
          const title = doc.getElementById("pageTitle");
          if (title && !title.value.trim() && state.current) {
            title.value = q;
            state.current.title = q;
          }
        });
        onDone();
      };
      if (!edit) return insert();
      // A rewrite replaces the page only when the user says so; what Markdown cannot carry stays.
      actions.append(
        h("button", { className: "btn danger", text: s("replacePage"), on: { click: () => {
          editor.change(() => { state.blocks = rewrittenPage(state.blocks, list, target); });
          onDone();
        } } }),
        h("button", { className: "btn", text: s("insert"), on: { click: insert } }),
        h("small", { className: "muted", text: s("replacePageConfirm") }));
    }

    askButton.addEventListener("click", ask);
    field.addEventListener("keydown", (e) => {
      if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) {
        e.preventDefault();
        ask();
      }
    });
    const view = h("div", { className: "ask-view" }, field, h("div", { className: "ask-row" }, model, askButton), status, answer, actions);
    return { view, field, ask, setQuestion: (q) => { field.value = q; } };
  }

  /** The inline panel under a block whose text starts with ">". */
  CV.openInlineAsk = function openInlineAsk(block, el, question) {
    const existing = panels.get(block);
    if (existing?.panel.isConnected) {
      existing.setQuestion(question);
      return existing.panel;
    }
    const row = el.closest(".block");
    if (!row) return null;
    const close = () => {
      panel.remove();
      panels.delete(block);
    };
    const ask = askView({ question, target: block, onDone: close });
    const panel = h("div", { className: "ask-inline" }, h("div", { className: "ask-head" }, h("strong", { text: `✨ ${s("askAi")}` }),
      h("button", { className: "icon-btn", text: "×", attrs: { "aria-label": s("cancel") }, on: { click: close } })), ask.view);
    row.after(panel);
    panels.set(block, { panel, setQuestion: ask.setQuestion });
    return panel;
  };

  /** The "Ask AI" dialog; options: question, onAnswer(text), insertAt (block replaced by the answer). */
  CV.openQuickAICommand = function openQuickAICommand(options = {}) {
    const ask = askView({
      question: options.question || "",
      target: options.insertAt || null,
      onAnswer: typeof options.onAnswer === "function" ? options.onAnswer : null,
      onDone: () => CV.closeModal(),
    });
    CV.showModal(h("div", { className: "ask-dialog" }, h("h3", { text: s("askAi") }), h("p", { className: "muted", text: s("askAiPrompt") }), ask.view), { className: "ask-modal" });
    ask.field.focus();
    return ask;
  };

  // The AI summary card: a summary of the rest of the page, streamed into the card.
  editor.hooks.summarize = async (block, button) => {
    const others = CV.safeBlocks(state.blocks.filter((b) => b !== block));
    const body = pageToMarkdown(state.current?.title || "", others).trim();
    let model = CV.storage.readText(MODEL_KEY);
    if (!model) {
      const res = await CV.api.models?.().catch(() => null);
      model = res?.active || "";
    }
    if (!body) return CV.toast(s("emptyAnswer"));
    const label = button.textContent;
    button.disabled = true;
    button.textContent = s("aiWorking");
    try {
      const res = await win.fetch("/api/ai/chat", { method: "POST", headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ ...chatRequest({ question: `Summarize this page in a few sentences:\n\n${body}`, model, pageId: state.current?.id, edit: false }), useContext: false, purpose: "summary" }) });
      const text = (await readStream(res, () => {})).trim();
      if (!text) throw new Error(s("emptyAnswer"));
      editor.change(() => { block.text = markdownToBlocks(text).map((b) => b.text || "").filter(Boolean).join("<br>") || textToBlockHtml(text); });
    } catch (error) {
      CV.toast(error?.message || s("aiUnavailable"));
    } finally {
      button.disabled = false;
      button.textContent = label;
    }
  };

  doc.addEventListener("cv:page-opened", () => {
    for (const { panel } of panels.values()) panel.remove();
    panels.clear();
  });
}
