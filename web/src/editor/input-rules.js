// Markdown-style prefixes typed at the start of a paragraph, and the inline question prefix.
// One table: the editor, its tests and the help text all read it.

/** [pattern, type, extra fields]; the first match wins; the text after the prefix is kept. */
export const INPUT_RULES = [
  [/^# /, "h1"],
  [/^## /, "h2"],
  [/^### /, "h3"],
  [/^[-*] \[ ?\] ?/, "todo", { checked: false }],
  [/^[-*] /, "bullet"],
  [/^1[.)] /, "numbered"],
  [/^```/, "code", { lang: "" }],
  [/^---$/, "divider"],
];

const plain = (text) => String(text ?? "").replace(/\u00a0/g, " ");

/** The question of an inline AI prompt (text starting with ">"), or null. */
export function inlineQuestion(text) {
  const m = /^\s*>(.*)$/s.exec(plain(text));
  return m ? m[1].trim() : null;
}

/**
 * The conversion a paragraph's plain text asks for: { type, rest, fields } or null.
 * `rest` is the text after the prefix (plain text; the caller escapes it).
 */
export function matchInputRule(text) {
  const value = plain(text);
  for (const [pattern, type, fields] of INPUT_RULES) {
    const m = pattern.exec(value);
    if (m) return { type, rest: type === "divider" ? "" : value.slice(m[0].length), fields: { ...(fields || {}) } };
  }
  return null;
}
