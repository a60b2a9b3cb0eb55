// Assistant settings, the assistant panel and the account-pages restore offered in the storage settings.
import { ASSISTANT_STRINGS } from "./assistant-strings.js";
import { LANGUAGE_EVENT } from "../shell/i18n.js";

const CV = window.CV;
const { $, h, clear } = CV;
const s = CV.strings(ASSISTANT_STRINGS);

/** Status of the assistant: "AI ready" with a local model, else "Install an AI model". */
export async function refreshAiStatus({ redetect = false } = {}) {
  const button = $("aiWebStatus");
  const listing = await CV.api.models({ redetect });
  const ready = Boolean(listing.active);
  window.CV_AI = { ...(window.CV_AI || {}), models: listing.models, active: listing.active, status: ready ? "AI ready" : "Install an AI model" };
  if (button) {
    button.textContent = ready ? s("ready") : s("install");
    button.title = ready ? s("readyNote") : s("installNote");
  }
  return ready;
}

export function aiSettingsSection() {
  const section = h("section", {}, h("h2", { text: s("aiSettings") }),
    h("p", { className: "muted", text: s("inBrowserNote") }),
    h("button", { id: "aiWebStatus", className: "btn small", text: "…", on: { click: () => refreshAiStatus({ redetect: true }) } }));
  const field = (label, input) => h("label", { className: "setting" }, h("span", { text: label }), input);
  const endpoint = h("input", { placeholder: "http://127.0.0.1:11434/v1", attrs: { "aria-label": s("endpoint") } });
  const model = h("input", { placeholder: s("modelPlaceholder"), attrs: { "aria-label": s("model") } });
  const key = h("input", { type: "password", placeholder: s("keyPlaceholder"), attrs: { "aria-label": s("apiKey") } });
  const tone = h("select", { attrs: { "aria-label": s("tone") } }, ...["", "warm", "direct", "funny", "professional", "teacher", "premium"].map((v) => h("option", { value: v, text: s(`tone.${v || "default"}`) })));
  const system = h("textarea", { placeholder: s("systemPlaceholder"), attrs: { "aria-label": s("system") } });
  section.append(
    field(s("endpoint"), endpoint),
    field(s("model"), model),
    field(s("apiKey"), key),
    h("p", { className: "muted", text: s("keyNote") }),
    field(s("tone"), tone),
    h("label", { className: "setting column" }, h("span", { text: s("system") }), system),
    h("button", {
      className: "btn",
      text: s("saveAi"),
      on: {
        click: async () => {
          const current = (await CV.api.getSetting("aicfg")) || {};
          await CV.api.setSetting("aicfg", { ...current, localEndpoint: endpoint.value.trim(), localModel: model.value.trim(), localApiKey: key.value, tone: tone.value, system: system.value });
          await refreshAiStatus();
          CV.toast(s("aiSaved"));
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
    if (await CV.confirmPanel(s("askPurge"))) purgeCloud = true;
    else if (await CV.confirmPanel(s("askKeep"))) purgeCloud = false;
    else return;
    line.textContent = s("starting");
    try {
      const result = await window.CV_RESTORE_ACCOUNT_PAGES_LOCAL({ purgeCloud, onProgress: (text) => (line.textContent = text) });
      await CV.loadTree();
      await CV.openHome();
      CV.toast(`${s("restored", { n: result.imported, files: result.files })}${result.purged ? s("cloudRemoved") : s("cloudKept")}`);
    } catch (error) {
      line.textContent = error?.message || s("restoreFailed");
      CV.toast(error?.message || s("restoreFailed"));
    }
  };
  return h("div", {}, h("button", { className: "btn", text: s("restoreButton"), on: { click: run } }), line);
}

/** The assistant panel: a question box answered by the local chat, streamed as plain text. */
export function wireAssistantPanel() {
  const panel = $("ai-panel");
  if (!panel) return;
  clear(panel);
  const log = h("div", { className: "ai-log", attrs: { "aria-live": "polite" } });
  const input = h("textarea", { className: "ai-input", rows: 3, placeholder: s("ask"), attrs: { "aria-label": s("question") } });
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
  const heading = h("strong", { text: s("assistant") });
  const close = h("button", { className: "icon-btn", text: "×", attrs: { "aria-label": s("close") }, on: { click: () => panel.classList.add("hidden") } });
  const contextLabel = h("span", { text: s("useContext") });
  const sendButton = h("button", { className: "btn primary", text: s("send"), on: { click: send } });
  panel.append(h("header", { className: "ai-head" }, heading, close), log, h("label", { className: "muted" }, useContext, contextLabel), input, sendButton);
  // The conversation stays; only the panel's own words change with the language.
  document.addEventListener(LANGUAGE_EVENT, () => {
    heading.textContent = s("assistant");
    close.setAttribute("aria-label", s("close"));
    contextLabel.textContent = s("useContext");
    sendButton.textContent = s("send");
    input.placeholder = s("ask");
    input.setAttribute("aria-label", s("question"));
  });
}
