// Safety helpers used on input and on render: escaping, HTML sanitising and address checks.

const ESCAPES = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
export const escapeHtml = (value) => String(value ?? "").replace(/[&<>"']/g, (c) => ESCAPES[c]);

/** The normalised address when it is http or https, else "". */
export function safeHttpUrl(value, base) {
  try {
    const url = base ? new URL(String(value ?? "").trim(), base) : new URL(String(value ?? "").trim());
    return url.protocol === "http:" || url.protocol === "https:" ? url.href : "";
  } catch {
    return "";
  }
}

// Handler attributes are renamed before parsing: the page's content policy reports every inline
// handler the parser meets, even in an inert document. The sanitiser drops the renamed attribute.
const HANDLER_ATTR = /(<[a-zA-Z][^>]*?[\s/])on([a-z]+\s*=)/gi;
export function defuseHandlers(html) {
  let text = String(html ?? "");
  for (let guard = 0; guard < 50; guard += 1) {
    const next = text.replace(HANDLER_ATTR, "$1data-defused-on$2");
    if (next === text) break;
    text = next;
  }
  return text;
}

export const SANITIZE_CONFIG = {
  ALLOWED_TAGS: ["b", "strong", "i", "em", "u", "s", "strike", "del", "code", "mark", "sub", "sup", "br", "span", "a", "kbd", "small"],
  ALLOWED_ATTR: ["href", "title", "class", "data-page", "style", "target", "rel"],
  ALLOWED_URI_REGEXP: /^(?:https?:|mailto:|#|\/(?!\/))/i,
};

/** An allow-list sanitiser bound to a DOMPurify instance. */
export function createSanitizer(purify) {
  // Only the data attributes named in the allow-list survive.
  purify.addHook("uponSanitizeAttribute", (node, data) => {
    if (data.attrName.startsWith("data-") && !SANITIZE_CONFIG.ALLOWED_ATTR.includes(data.attrName)) data.keepAttr = false;
  });
  purify.addHook("afterSanitizeAttributes", (node) => {
    if (node.tagName === "A" && node.getAttribute("target") === "_blank") node.setAttribute("rel", "noopener noreferrer");
  });
  return (html, config) => purify.sanitize(defuseHandlers(html), { ...SANITIZE_CONFIG, ...(config || {}) });
}
