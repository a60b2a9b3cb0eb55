// The AI settings dialog of the browser: provider, endpoint, model, temperature and key. Keys
// go to the system's credential vault through the native side and never come back.
import { h } from "../../shell/dom.js";
import { createStrings } from "../../shell/i18n.js";
import { errorText } from "../siteinfo.js";
import { STRINGS } from "./strings.js";
import { AI_CONFIG_KEY, KEYED_PROVIDERS, readAiConfig, parseTemperature, endpointAfterSwitch } from "./ai.js";

const PROVIDER_LABELS = [["ollama", "providerOllama"], ["openai", "providerOpenai"], ["anthropic", "providerAnthropic"], ["openai-compatible", "providerCompatible"]];

/** opts: { json, native, isDesktop, CV, currentLang } → { open() → Promise<boolean saved> } */
export function createAiSettings({ json, native, isDesktop, CV }) {
  const s = createStrings(STRINGS, () => CV.currentLang());

  function open() {
    return new Promise((resolve) => {
      let done = false;
      const finish = (saved) => {
        if (done) return;
        done = true;
        resolve(saved);
      };
      const config = readAiConfig(json);
      const field = (label, input, extra = null) => h("label", { className: "browser-ai-field" }, h("span", { text: label }), input, extra);
      const provider = h("select", { name: "provider" }, ...PROVIDER_LABELS.map(([id, key]) => h("option", { value: id, text: s(key), selected: id === config.provider })));
      const endpoint = h("input", { type: "text", name: "endpoint", value: config.endpoint, attrs: { autocomplete: "off", spellcheck: "false" } });
      const models = h("datalist", { id: "browserAiModels" });
      const model = h("input", { type: "text", name: "model", value: config.model, placeholder: s("modelPlaceholder"), attrs: { list: "browserAiModels", autocomplete: "off", spellcheck: "false" } });
      const temperature = h("input", { type: "number", name: "temperature", value: String(config.temperature), attrs: { min: "0", max: "1.5", step: "0.05" } });
      const key = h("input", { type: "password", name: "key", placeholder: s("keyPlaceholder"), attrs: { autocomplete: "off" } });
      // Outside the desktop program a key has nowhere safe to go: the field is not offered.
      const keyRow = isDesktop ? field(s("apiKey"), key) : h("p", { className: "muted browser-ai-key-note", text: s("keyDesktopOnly") });
      const status = h("p", { className: "browser-ai-status muted", text: s("checking"), attrs: { role: "status" } });
      const remove = h("button", { className: "btn", type: "button", text: s("deleteKey") });
      const cancel = h("button", { className: "btn", type: "button", text: s("cancel") });
      const save = h("button", { className: "btn primary", type: "submit", text: s("saveSettings") });
      let check = 0;

      async function providerChanged({ switched }) {
        const kind = provider.value;
        const keyed = KEYED_PROVIDERS.includes(kind);
        keyRow.classList.toggle("hidden", !keyed);
        remove.classList.toggle("hidden", !keyed);
        if (switched) endpoint.value = endpointAfterSwitch(endpoint.value, kind);
        const mine = ++check;
        const show = (text) => {
          if (mine === check) status.textContent = text;
        };
        if (!isDesktop) {
          show("");
          return;
        }
        if (kind === "ollama") {
          show(s("startingOllama"));
          try {
            await native("browser_ollama_ensure_started", {});
            const answer = await native("browser_ollama_models", {});
            const names = (Array.isArray(answer?.models) ? answer.models : []).filter((m) => typeof m === "string" && m);
            if (mine !== check) return;
            models.replaceChildren(...names.map((name) => h("option", { value: name })));
            if (!model.value.trim() && names.length) model.value = names[0];
            show(names.length ? s("ollamaModels", { n: names.length }) : s("ollamaNoModel"));
          } catch (error) {
            show(errorText(error));
          }
          return;
        }
        show(s("checking"));
        try {
          const answer = await native("browser_ai_secret_status", { provider: kind });
          show(answer?.present ? s("keyStored") : s("noKey"));
        } catch {
          show(s("addKey"));
        }
      }

      provider.addEventListener("change", () => providerChanged({ switched: true }));
      remove.addEventListener("click", async () => {
        const kind = provider.value;
        if (isDesktop && KEYED_PROVIDERS.includes(kind)) {
          try {
            await native("browser_ai_delete_secret", { provider: kind });
          } catch {
            /* nothing stored, or the vault refused: the status says what the user asked for */
          }
        }
        check += 1;
        status.textContent = s("keyDeleted");
      });
      cancel.addEventListener("click", () => CV.closeModal());

      const form = h("form", { className: "browser-ai-settings" },
        h("h3", { text: s("aiTitle") }),
        h("p", { className: "muted", text: s("aiNote") }),
        field(s("provider"), provider),
        field(s("endpoint"), endpoint),
        field(s("model"), model, models),
        field(s("temperature"), temperature),
        keyRow,
        status,
        h("div", { className: "modal-actions" }, remove, cancel, save));
      form.addEventListener("submit", async (e) => {
        e.preventDefault();
        const kind = provider.value;
        const typed = isDesktop ? key.value.trim() : "";
        save.disabled = true;
        if (typed && KEYED_PROVIDERS.includes(kind)) {
          try {
            await native("browser_ai_save_secret", { provider: kind, secret: typed });
          } catch (error) {
            // Nothing is written while the key could not be stored; the dialog stays open.
            status.textContent = errorText(error);
            save.disabled = false;
            return;
          }
        }
        key.value = "";
        json.writeJson(AI_CONFIG_KEY, { provider: kind, endpoint: endpoint.value.trim(), model: model.value.trim(), temperature: parseTemperature(temperature.value) });
        finish(true);
        CV.closeModal();
      });
      CV.showModal(form, { className: "browser-ai-card", onClose: () => finish(false) });
      providerChanged({ switched: false });
    });
  }

  return { open };
}
