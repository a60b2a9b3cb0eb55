// What Ask AI sends: the answer language guessed from the question, the page-edit intent and
// the chat request body.

const WORDS = {
  French: ["le", "la", "les", "des", "est", "une", "pour", "avec", "pas", "que", "qui", "dans", "sur", "comment", "pourquoi", "quoi", "je", "tu", "nous", "vous", "mon", "ma", "mes", "ce", "cette", "et", "ou", "du", "au"],
  English: ["the", "is", "are", "what", "how", "why", "with", "for", "and", "this", "that", "you", "can", "please", "of", "to", "in", "my", "write", "give"],
  Spanish: ["el", "los", "las", "es", "una", "por", "para", "con", "que", "como", "porque", "qué", "cómo", "hola", "gracias", "y", "del", "mi"],
  German: ["der", "die", "das", "ist", "und", "nicht", "mit", "für", "wie", "warum", "was", "ich", "du", "ein", "eine", "bitte", "zu"],
  Italian: ["il", "lo", "gli", "è", "sono", "per", "con", "che", "come", "perché", "cosa", "una", "della", "ciao", "grazie", "mio"],
};
const SAME = "the same language as the user's question";

/** The answer language of a question. */
export function guessLanguage(question) {
  const text = String(question ?? "").toLowerCase();
  if (/[àâçéèêëîïôûùüÿœæ]/.test(text)) return "French";
  const words = text.split(/[^\p{L}']+/u).filter(Boolean);
  if (words.some((w) => WORDS.French.includes(w) && !WORDS.English.includes(w) && !["es", "que", "con", "per", "una", "il", "la"].includes(w))) return "French";
  let best = SAME;
  let score = 0;
  for (const lang of ["English", "Spanish", "German", "Italian"]) {
    const n = words.filter((w) => WORDS[lang].includes(w)).length;
    if (n > score) {
      best = lang;
      score = n;
    }
  }
  return best;
}

const REWRITE_VERBS = [
  "reformule", "reformuler", "corrige", "corriger", "ameliore", "ameliorer", "clarifie", "clarifier", "simplifie", "simplifier",
  "reecris", "reecrire", "modifie", "modifier", "transforme", "transformer", "traduis", "traduire", "organise", "organiser",
  "structure", "structurer", "resume", "resumer", "mets en forme", "formate", "formater",
  "rewrite", "rephrase", "improve", "correct", "edit", "revise", "polish", "summarize", "summarise", "translate",
  "reformulate", "clarify", "simplify", "modify", "transform", "organise", "organize", "format",
];

const fold = (text) => String(text ?? "").toLowerCase().normalize("NFD").replace(/[\u0300-\u036f]/g, "");

/** True when the question asks to rewrite the page (a rewrite verb as a whole word). */
export function isEditIntent(question) {
  const text = fold(question);
  return REWRITE_VERBS.some((verb) => new RegExp(`(^|[^\\p{L}])${verb}([^\\p{L}]|$)`, "u").test(text));
}

export const EDIT_SYSTEM = "You rewrite the user's page. Answer with the complete revised page body in Markdown only, with no comment before or after it.";

/** The request body of an Ask AI question. */
export function chatRequest({ question, model, pageId, title, bodyMarkdown, edit }) {
  const language = guessLanguage(question);
  const messages = [{ role: "system", content: `LANGUAGE OVERRIDE: Answer only in ${language}. Do not answer in English unless the user's question is in English. Keep headings, bullets, and all explanatory text in ${language}.` }];
  if (edit) {
    messages.push({ role: "system", content: EDIT_SYSTEM });
    messages.push({ role: "user", content: `Instruction: ${question}\n\nTitle: ${title || ""}\n\n${bodyMarkdown || "(empty page)"}` });
  } else {
    messages.push({ role: "user", content: question });
  }
  return { model, responseLanguage: language, messages, useContext: !edit, sameLanguage: true, pageId: pageId || null, purpose: edit ? "editPage" : "answer" };
}
