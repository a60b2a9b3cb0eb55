// What a user reads on a surface, for checks that no English is left in another language.

/**
 * Texts, titles, placeholders and labels of the shown elements under a root. `skip`: elements
 * (with what they hold) left out; `dataText`: elements whose own text is the user's data (a
 * layer's name, a node of an inspected document): their labels count, their text does not.
 */
export function shownTexts(root, { skip = ".hidden", dataText = "" } = {}) {
  const out = [];
  for (const el of [root, ...root.querySelectorAll("*")]) {
    if (skip && el.closest(skip)) continue;
    for (const attr of ["title", "placeholder", "aria-label"]) if (el.getAttribute(attr)) out.push(el.getAttribute(attr));
    if (dataText && el.matches(dataText)) continue;
    for (const node of el.childNodes) if (node.nodeType === 3 && node.textContent.trim()) out.push(node.textContent.trim());
  }
  return out;
}

/** The English texts of tables that read differently in `lang` (those without a placeholder). */
export function englishOnly(tables, lang) {
  const words = new Set();
  for (const table of [].concat(tables)) {
    for (const [key, text] of Object.entries(table.en)) if (table[lang]?.[key] !== text && !text.includes("{")) words.add(text.trim());
  }
  return words;
}
