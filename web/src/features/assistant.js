// Assistant settings, the assistant panel and the account-pages restore offered in the storage settings.
import { IN_BROWSER_MODELS_NOTE } from "../store/ai.js";

const CV = window.CV;
const { $, h, clear } = CV;

/** Status of the assistant: "AI ready" with a local model, else "Install an AI model". */
export async function refreshAiStatus({ redetect = false } = {}) {
  const button = $("aiWebStatus");
  const listing = await CV.api.models({ redetect });
  const ready = Boolean(listing.active);
  window.CV_AI = { ...(window.CV_AI || {}), models: listing.models, active: listing.active, status: ready ? "AI ready" : "Install an AI model" };
  if (button) {
    button.textContent = window.CV_AI.status;
    button.title = ready ? "AI models stay in this browser." : "Install a model from AI settings.";
  }
  return ready;
}

export function aiSettingsSection() {
  const section = h("section", {}, h("h2", { text: "AI settings" }),
    h("p", { className: "muted", text: IN_BROWSER_MODELS_NOTE }),
    h("button", { id: "aiWebStatus", className: "btn small", text: "…", on: { click: () => refreshAiStatus({ redetect: true }) } }));
  const field = (label, input) => h("label", { className: "setting" }, h("span", { text: label }), input);
  const endpoint = h("input", { placeholder: "http://127.0.0.1:11434/v1", attrs: { "aria-label": "Local endpoint" } });
  const model = h("input", { placeholder: "model name", attrs: { "aria-label": "Local model" } });
  const key = h("input", { type: "password", placeholder: "kept for this session only", attrs: { "aria-label": "API key" } });
  const tone = h("select", { attrs: { "aria-label": "Tone" } }, ...["", "warm", "direct", "funny", "professional", "teacher", "premium"].map((v) => h("option", { value: v, text: v || "default" })));
  const system = h("textarea", { placeholder: "System instructions (optional)", attrs: { "aria-label": "System instructions" } });
  section.append(
    field("Local endpoint", endpoint),
    field("Model", model),
    field("API key", key),
    h("p", { className: "muted", text: "The API key is never saved: it stays in memory until the workspace is closed." }),
    field("Tone", tone),
    h("label", { className: "setting column" }, h("span", { text: "System instructions" }), system),
    h("button", {
      className: "btn",
      text: "Save AI settings",
      on: {
        click: async () => {
          const current = (await CV.api.getSetting("aicfg")) || {};
          await CV.api.setSetting("aicfg", { ...current, localEndpoint: endpoint.value.trim(), localModel: model.value.trim(), localApiKey: key.value, tone: tone.value, system: system.value });
          await refreshAiStatus();
          CV.toast("AI settings saved.");
        },
      },
    }));
  CV.api.getSetting("aicfg").then((cfg = {}) => {
    endpoint.value = cfg.localEndpoint || "";
    model.value = cfg.localModel || "";
    key.value = cfg.localApiKey || "";
    tone.value = cfg.tone || "";
    system.value = cfg.system || "";
    refreshAiStatus();
  });
  return section;
}

export function storageRestoreSection() {
  const line = h("p", { className: "muted storage-line", text: "" });
  const run = async () => {
    let purgeCloud;
    if (await CV.confirmPanel("Copy account pages to this computer, then remove the cloud copies so they are stored only locally?")) purgeCloud = true;
    else if (await CV.confirmPanel("Copy account pages to this computer and keep cloud copies for now?")) purgeCloud = false;
    else return;
    line.textContent = "Starting restore...";
    try {
      const result = await window.CV_RESTORE_ACCOUNT_PAGES_LOCAL({ purgeCloud, onProgress: (text) => (line.textContent = text) });
      await CV.loadTree();
      await CV.openHome();
      CV.toast(`${result.imported} page(s) restored locally. ${result.files} file(s) copied locally.${result.purged ? " Cloud copies removed." : " Cloud copies kept."}`);
    } catch (error) {
      line.textContent = error?.message || "Restore failed.";
      CV.toast(error?.message || "Restore failed.");
    }
  };
  return h("div", {}, h("button", { className: "btn", text: "Restore account pages to this computer", on: { click: run } }), line);
}

/** The assistant panel: a question box answered by the local chat, streamed as plain text. */
export function wireAssistantPanel() {
  const panel = $("ai-panel");
  if (!panel) return;
  clear(panel);
  const log = h("div", { className: "ai-log", attrs: { "aria-live": "polite" } });
  const input = h("textarea", { className: "ai-input", rows: 3, placeholder: "Ask about your pages…", attrs: { "aria-label": "Question" } });
  const useContext = h("input", { type: "checkbox", checked: true });
  const messages = [];
  const send = async () => {
    const question = input.value.trim();
    if (!question) return;
    input.value = "";
    messages.push({ role: "user", content: question });
    log.append(h("div", { className: "ai-msg user", text: question }));
    const answer = h("div", { className: "ai-msg assistant", text: "" });
    log.append(answer);
    try {
      const res = await window.fetch("/api/ai/chat", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ messages, useContext: useContext.checked, pageId: CV.state.current?.id || null, sameLanguage: true }),
      });
      const reader = res.body.getReader();
      const decoder = new TextDecoder();
      for (;;) {
        const { value, done } = await reader.read();
        if (done) break;
        answer.textContent += decoder.decode(value, { stream: true });
      }
      messages.push({ role: "assistant", content: answer.textContent });
    } catch (error) {
      answer.textContent = error?.message || String(error);
    }
  };
  input.addEventListener("keydown", (e) => {
    if (e.key === "Enter" && !e.shiftKey) {
      e.preventDefault();
      send();
    }
  });
  panel.append(
    h("header", { className: "ai-head" }, h("strong", { text: "Assistant" }), h("button", { className: "icon-btn", text: "×", attrs: { "aria-label": "Close" }, on: { click: () => panel.classList.add("hidden") } })),
    log,
    h("label", { className: "muted" }, useContext, " Use my pages as context"),
    input,
    h("button", { className: "btn primary", text: "Send", on: { click: send } }));
}
