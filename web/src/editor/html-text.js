// Plain text of stored inline HTML, without a DOM: tags removed first, then every entity
// decoded once (so "&amp;lt;" stays "&lt;" as written).

const NAMED = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: "\u00a0" };

export function decodeEntities(text) {
  return String(text ?? "").replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, (m, name) => {
    if (name[0] === "#") {
      const code = name[1] === "x" || name[1] === "X" ? parseInt(name.slice(2), 16) : parseInt(name.slice(1), 10);
      return code > 0 && code <= 0x10ffff ? String.fromCodePoint(code) : m;
    }
    const key = name.toLowerCase();
    return key in NAMED ? NAMED[key] : m;
  });
}

/** Text of inline HTML; `<br>` becomes a line feed when `breaks` is set, else a space. */
export function htmlToText(html, { breaks = false } = {}) {
  const withBreaks = String(html ?? "").replace(/<br\s*\/?>/gi, breaks ? "\n" : " ");
  return decodeEntities(withBreaks.replace(/<[^>]*>/g, ""));
}
