// Workspace assistant back end: the user's OpenAI-compatible endpoint and the built-in prompt API.

export const TASK_PROMPTS = {
  summary: "Summarize this text in 5 concise bullets in English.",
  videoSummary:
    "Resume cette transcription video en francais. Structure la reponse avec: 1) idee principale, 2) points cles en 5 a 8 puces, 3) actions ou enseignements utiles. Reponds uniquement avec le resume.",
  fix: "Correct spelling, grammar, and clarity while preserving meaning. Return only the corrected text.",
  rephrase: "Rewrite in a clearer, more professional style. Return only the rewritten text.",
  questions: "Generate 8 useful questions to deepen or clarify this note.",
  complete: "Continue this text with a coherent next section.",
  translate: "Translate this text into English. Return only the translation.",
  extract: "Extract action items. One task per line, concise, without checkboxes.",
  tags: "Generate 3 to 5 short English tags for this text. Return only tags separated by commas.",
  genpage:
    "Create a structured Markdown page in the same language as the user request unless the user explicitly asks for another language. Use headings, lists, and a practical explanation. Do not use, open, trigger, recommend, or mention tools unless the user explicitly asks for tools.",
  pageRewrite:
    "Transform the provided page text according to the instruction. Preserve meaning and useful structure. Use the target language requested in the instruction, or the same language as the user instruction if none is specified. Return only the transformed page text.",
  browserSearch:
    "You are Corvella Browser search assistant. The input is JSON with a query and search results. Answer in the user language with a concise 2 to 4 sentence summary, then 3 short bullets for what to open next. Be honest if sources are thin. Do not invent facts beyond provided snippets.",
  apphtml:
    "Produce a complete standalone single-file HTML web app with inline style and script code. Return valid HTML only, without Markdown fences and without any external build step. User request:",
};

export const TONES = {
  warm: "Use a warm, encouraging, human tone without becoming verbose.",
  direct: "Use a direct, concise, practical tone. Avoid fluff.",
  funny: "Use a lightly funny tone, but keep the answer useful and professional.",
  professional: "Use a professional, clear and polished tone.",
  teacher: "Use a patient teacher tone with clear explanations and examples.",
  premium: "Use a refined, high-end assistant tone: precise, calm and elegant.",
};

export const DEFAULT_SYSTEM =
  "You are the user's personal assistant. Reply concisely and usefully. User data stays in this browser. Do not use, open, trigger, or claim to use tools unless the user explicitly asks for a tool or interface action.";

export const NO_MODEL_MESSAGE = "Install or choose a model in AI settings.";
export const IN_BROWSER_MODELS_NOTE =
  "In-browser models are not offered in the desktop build: their engine would have to be loaded from a public content network, which the workspace does not allow. Use a local endpoint instead.";

/** Tone line text for a configuration, or "" when no tone is set. */
export function toneText(cfg = {}) {
  const tone = cfg.tone === "custom" ? cfg.customTone : cfg.tone;
  if (!tone) return "";
  return TONES[tone] || String(tone);
}

/** Chat-completions address of an OpenAI-compatible endpoint. */
export function chatUrl(endpoint) {
  const base = String(endpoint ?? "").trim().replace(/\/+$/, "");
  if (!base) throw new Error("Missing local endpoint.");
  if (base.endsWith("/chat/completions")) return base;
  if (base.endsWith("/v1")) return `${base}/chat/completions`;
  return `${base}/v1/chat/completions`;
}

/** Text pieces of server-sent "data: <json>" lines, skipping "[DONE]". */
export function parseSseChunk(text) {
  const pieces = [];
  for (const line of String(text).split(/\r?\n/)) {
    const m = /^data:\s?(.*)$/.exec(line.trim());
    if (!m || m[1] === "[DONE]" || !m[1]) continue;
    try {
      const json = JSON.parse(m[1]);
      const choice = json?.choices?.[0];
      const piece = choice?.delta?.content ?? choice?.message?.content;
      if (typeof piece === "string") pieces.push(piece);
    } catch {
      /* incomplete or foreign line */
    }
  }
  return pieces;
}

export function taskMessages(task, text, cfg = {}) {
  const prompt = TASK_PROMPTS[task];
  if (!prompt) return null;
  const limit = task === "videoSummary" ? 30000 : 6000;
  const messages = [{ role: "system", content: prompt }];
  const tone = toneText(cfg);
  if (tone) messages.push({ role: "system", content: `TONE OVERRIDE: ${tone} Keep the user's requested language.` });
  messages.push({ role: "user", content: String(text ?? "").slice(0, limit) });
  return messages;
}

const LANGUAGE_HINTS = [
  ["French", /[àâçéèêëîïôûùüœ]|\b(le|la|les|une|est|pour|avec|que|pas|je|vous|quoi|comment)\b/gi],
  ["Spanish", /[ñ¿¡]|\b(el|los|las|una|es|para|con|que|por|como|qué|cómo)\b/gi],
  ["German", /[äöüß]|\b(der|die|das|und|ist|nicht|mit|ich|wie|was|ein|eine)\b/gi],
  ["Italian", /\b(il|gli|della|sono|per|con|che|non|come|cosa|perché)\b/gi],
  ["English", /\b(the|is|are|and|with|what|how|why|you|this|that)\b/gi],
];

/** Language guessed from characteristic words and letters, or null. */
export function guessLanguage(text) {
  let best = null;
  let bestScore = 0;
  for (const [name, re] of LANGUAGE_HINTS) {
    const score = (String(text ?? "").match(re) || []).length;
    if (score > bestScore) {
      best = name;
      bestScore = score;
    }
  }
  return best;
}

export function languageLine({ responseLanguage, sameLanguage, lastQuestion }) {
  let language = responseLanguage || "";
  if (!language && sameLanguage) language = guessLanguage(lastQuestion) || "the same language as the user's latest question";
  return language ? `CRITICAL LANGUAGE OVERRIDE: Answer only in ${language}. Do not switch languages.` : "";
}

const builtInModel = (win) => (win && (win.LanguageModel || win.ai?.languageModel)) || null;

const BUILT_IN_LANGUAGES = ["en", "fr", "es", "de", "ja"];
/** Options naming the answer language, which the built-in model asks for. */
export const builtInOptions = (lang) => ({ expectedOutputs: [{ type: "text", languages: [BUILT_IN_LANGUAGES.includes(lang) ? lang : "en"] }] });

/**
 * Models the assistant can use: the configured local endpoint and the webview's built-in model.
 * The built-in model is asked for its availability only with `probe` (the user chose it or asked
 * to detect models again): asking makes the webview log notices when its model service is absent.
 */
export async function listModels(cfg = {}, win = globalThis, { probe = false, lang = "en" } = {}) {
  const models = [];
  if (cfg.localEndpoint && cfg.localModel) {
    models.push({ id: "openai-local", name: `Local: ${cfg.localModel}`, installed: true, available: true });
  }
  const builtIn = builtInModel(win);
  if (builtIn) {
    let availability = "unchecked";
    if (probe) {
      try {
        availability = typeof builtIn.availability === "function" ? await builtIn.availability(builtInOptions(lang)) : "unavailable";
      } catch {
        availability = "unavailable";
      }
    }
    models.push({ id: "chrome:prompt-api", name: "Built-in Chrome AI", installed: availability === "available", available: true, availability });
  }
  return models;
}

/** The preferred model when it is installed, else the first installed one, else null. */
export function pickModel(models, preferred) {
  const usable = models.filter((m) => m.installed);
  return usable.find((m) => m.id === preferred) || usable[0] || null;
}

/** Runs messages on a model; pieces of the answer go to onPiece when streaming. */
export async function runModel(model, messages, { fetch, cfg, win = globalThis, stream = false, onPiece, lang = "en" } = {}) {
  if (model.id === "openai-local") return callLocalEndpoint(fetch, cfg, messages, { stream, onPiece });
  if (model.id === "chrome:prompt-api") {
    const system = messages.filter((m) => m.role === "system").map((m) => m.content).join("\n\n");
    const rest = messages.filter((m) => m.role !== "system");
    const last = rest.pop();
    const session = await builtInModel(win).create({ ...builtInOptions(lang), initialPrompts: [{ role: "system", content: system }, ...rest] });
    try {
      const answer = String(await session.prompt(last ? last.content : ""));
      onPiece?.(answer);
      return answer;
    } finally {
      session.destroy?.();
    }
  }
  throw new Error(NO_MODEL_MESSAGE);
}

/** Calls the local endpoint; returns the full answer text, or streams pieces to onPiece. */
export async function callLocalEndpoint(fetchFn, cfg, messages, { stream = false, onPiece } = {}) {
  const url = chatUrl(cfg.localEndpoint);
  const headers = { "Content-Type": "application/json" };
  if (cfg.localApiKey) headers.Authorization = `Bearer ${cfg.localApiKey}`;
  const temperature = Number.isFinite(Number(cfg.temperature)) && cfg.temperature !== "" ? Number(cfg.temperature) : 0.7;
  const res = await fetchFn(url, {
    method: "POST",
    headers,
    body: JSON.stringify({ model: cfg.localModel, messages, temperature, stream }),
  });
  if (!res.ok) throw new Error(`Local endpoint unavailable (HTTP ${res.status}). Check CORS/Private Network Access.`);
  if (!stream) {
    const json = await res.json();
    return String(json?.choices?.[0]?.message?.content ?? "");
  }
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let buffer = "";
  let all = "";
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    buffer += decoder.decode(value, { stream: true });
    const cut = buffer.lastIndexOf("\n");
    if (cut < 0) continue;
    for (const piece of parseSseChunk(buffer.slice(0, cut))) {
      all += piece;
      onPiece?.(piece);
    }
    buffer = buffer.slice(cut + 1);
  }
  for (const piece of parseSseChunk(buffer)) {
    all += piece;
    onPiece?.(piece);
  }
  return all;
}
