// AI answers of the browser: the stored provider settings, resolving them into a request (the
// local runner is started and its first model taken when none is set), the grounded answer of a
// search, and the summary of a captured page with its extractive fallback.
import { answerSources, fallbackText } from "./results.js";

export const AI_CONFIG_KEY = "cvBrowserAiConfigV1";
export const PROVIDERS = ["ollama", "openai", "anthropic", "openai-compatible"];
export const KEYED_PROVIDERS = ["openai", "anthropic", "openai-compatible"];
export const DEFAULT_ENDPOINTS = {
  ollama: "http://127.0.0.1:11434/v1",
  openai: "https://api.openai.com/v1",
  anthropic: "https://api.anthropic.com/v1",
  "openai-compatible": "",
};
export const DEFAULT_TEMPERATURE = 0.25;
export const SUMMARY_SOURCE_CHARS = 18000;

const str = (value) => (typeof value === "string" ? value : "");
const clampTemperature = (t) => Math.min(Math.max(t, 0), 1.5);

/** A typed temperature: empty or not a number gives 0.25; anything else is clamped to 0–1.5 (0 stays 0). */
export function parseTemperature(text) {
  const t = String(text ?? "").trim();
  const n = t === "" ? NaN : Number(t.replace(",", "."));
  return Number.isFinite(n) ? clampTemperature(n) : DEFAULT_TEMPERATURE;
}

/** The stored settings with their defaults; a stored temperature is clamped on read too. */
export function normalizeAiConfig(raw) {
  const r = raw && typeof raw === "object" && !Array.isArray(raw) ? raw : {};
  const t = typeof r.temperature === "number" && Number.isFinite(r.temperature) ? clampTemperature(r.temperature) : DEFAULT_TEMPERATURE;
  return {
    provider: PROVIDERS.includes(r.provider) ? r.provider : "ollama",
    endpoint: typeof r.endpoint === "string" ? r.endpoint : DEFAULT_ENDPOINTS.ollama,
    model: str(r.model),
    temperature: t,
  };
}

export const readAiConfig = (json) => normalizeAiConfig(json.readJson(AI_CONFIG_KEY, null, { legacy: "" }));
export const hasAiConfig = (json) => json.readText(AI_CONFIG_KEY, null) !== null;

/** The endpoint a provider switch leaves in the field: an empty or default endpoint follows the provider. */
export function endpointAfterSwitch(current, provider) {
  const value = str(current).trim();
  const isDefault = !value || Object.values(DEFAULT_ENDPOINTS).includes(value);
  return isDefault ? DEFAULT_ENDPOINTS[provider] ?? "" : current;
}

/**
 * Settings ready for a request. For the local runner it is started, and without a model the
 * first installed one is taken and stored. Fails with the texts of the settings dialog.
 */
export async function resolveAiSettings({ json, native, s }) {
  const config = readAiConfig(json);
  if (config.provider === "ollama") {
    await native("browser_ollama_ensure_started", {});
    if (!config.model.trim()) {
      const answer = await native("browser_ollama_models", {});
      const first = Array.isArray(answer?.models) ? answer.models.find((m) => typeof m === "string" && m.trim()) : "";
      if (first) {
        config.model = first;
        json.writeJson(AI_CONFIG_KEY, config);
      }
    }
  }
  if (!config.model.trim()) throw new Error(config.provider === "ollama" ? s("noOllamaModel") : s("selectModel"));
  return config;
}

/** The request of one answer. */
export const aiRequest = (config, query, sources, temperature = config.temperature) => ({
  provider: config.provider,
  endpoint: config.endpoint.trim() ? config.endpoint.trim() : null,
  model: config.model.trim(),
  query,
  sources,
  temperature,
});

/**
 * The answer of a search: a model's answer grounded in the first ten results, or the overview
 * of the sources when there is no shell or anything fails.
 */
export async function searchAnswer({ query, results, isDesktop, json, native, s }) {
  const fallback = { text: fallbackText(query, results, s), ai: false, provider: "", model: "", reason: "unavailable" };
  if (!isDesktop) return fallback;
  try {
    const config = await resolveAiSettings({ json, native, s });
    const answer = await native("browser_ai_generate", { request: aiRequest(config, query, answerSources(results)) });
    const text = str(answer?.text).trim();
    if (!text) return fallback;
    return { text, ai: true, provider: str(answer.provider) || config.provider, model: str(answer.model) || config.model, reason: "" };
  } catch {
    return fallback;
  }
}

/** A summary without a model: the first six sentences longer than 45 characters, at most 2400 characters. */
export function extractiveSummary(text, s) {
  const flat = str(text).replace(/\s+/g, " ").trim();
  const sentences = flat.match(/[^.!?]+[.!?]+/g) || [flat];
  const kept = sentences.map((x) => x.trim()).filter((x) => x.length > 45).slice(0, 6);
  const summary = [...kept.join(" ")].slice(0, 2400).join("");
  return summary || s("noText");
}

/** The summary of a captured page: the model's, else the extractive one. */
export async function pageSummary({ capture, json, native, s }) {
  const title = str(capture?.title);
  try {
    const config = await resolveAiSettings({ json, native, s });
    const source = { title: title || str(capture?.url), url: str(capture?.url), snippet: [...str(capture?.text)].slice(0, SUMMARY_SOURCE_CHARS).join("") };
    const answer = await native("browser_ai_generate", { request: aiRequest(config, s("summaryQuery", { title }), [source], Math.min(0.4, config.temperature)) });
    const text = str(answer?.text).trim();
    if (text) return { text, ai: true };
  } catch {
    /* the extractive summary below */
  }
  return { text: extractiveSummary(capture?.text, s), ai: false };
}

/** At start-up in the shell: the local runner is started once when it is the chosen provider with a model. */
export function startLocalRunner({ json, isDesktop, invoke }) {
  if (!isDesktop || !hasAiConfig(json)) return;
  const config = readAiConfig(json);
  if (config.provider !== "ollama" || !config.model.trim()) return;
  Promise.resolve().then(() => invoke("browser_ollama_ensure_started", {})).catch(() => {});
}
