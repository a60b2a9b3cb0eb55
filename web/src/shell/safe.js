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

export const SANITIZE_CONFIG = {
  ALLOWED_TAGS: ["b", "strong", "i", "em", "u", "s", "strike", "del", "code", "mark", "sub", "sup", "br", "span", "a", "kbd", "small"],
  ALLOWED_ATTR: ["href", "title", "class", "data-page", "style", "target", "rel"],
  ALLOWED_URI_REGEXP: /^(?:https?:|mailto:|#|\/(?!\/))/i,
};

/** An allow-list sanitiser bound to a DOMPurify instance. */
export function createSanitizer(purify) {
  purify.addHook("afterSanitizeAttributes", (node) => {
    if (node.tagName === "A" && node.getAttribute("target") === "_blank") node.setAttribute("rel", "noopener noreferrer");
  });
  return (html, config) => purify.sanitize(String(html ?? ""), { ...SANITIZE_CONFIG, ...(config || {}) });
}
