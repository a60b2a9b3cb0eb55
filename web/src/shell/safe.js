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

/**
 * Classes the editor itself puts in block text. Any other class is dropped: stored or imported
 * text must not borrow the workspace's own styles (a full-window overlay, a fake lock screen).
 * An editor feature that styles inline text adds its class here.
 */
export const EDITOR_CLASSES = new Set([
  "mention", "page-link", "inline-code", "inline-math", "kbd",
  "hl", "hl-yellow", "hl-green", "hl-blue", "hl-red", "hl-purple", "hl-gray", "hl-orange", "hl-pink",
  "tc-red", "tc-orange", "tc-yellow", "tc-green", "tc-blue", "tc-purple", "tc-gray", "tc-cyan",
]);

// No `style`: inline styles could cover the window or fetch remote images as beacons.
export const SANITIZE_CONFIG = {
  ALLOWED_TAGS: ["b", "strong", "i", "em", "u", "s", "strike", "del", "code", "mark", "sub", "sup", "br", "span", "a", "kbd", "small"],
  ALLOWED_ATTR: ["href", "title", "class", "data-page", "target", "rel"],
  ALLOWED_URI_REGEXP: /^(?:https?:|mailto:|#|\/(?!\/))/i,
};

/** The class attribute with only the editor's own classes, or "" when none remains. */
export function editorClasses(value) {
  return String(value ?? "").split(/\s+/).filter((c) => EDITOR_CLASSES.has(c)).join(" ");
}

/** An allow-list sanitiser bound to a DOMPurify instance. */
export function createSanitizer(purify) {
  // Only the data attributes named in the allow-list survive; classes are limited to the editor's.
  purify.addHook("uponSanitizeAttribute", (node, data) => {
    if (data.attrName.startsWith("data-") && !SANITIZE_CONFIG.ALLOWED_ATTR.includes(data.attrName)) data.keepAttr = false;
    if (data.attrName === "class") {
      data.attrValue = editorClasses(data.attrValue);
      if (!data.attrValue) data.keepAttr = false;
    }
  });
  purify.addHook("afterSanitizeAttributes", (node) => {
    if (node.tagName === "A" && node.getAttribute("target") === "_blank") node.setAttribute("rel", "noopener noreferrer");
  });
  return (html, config) => purify.sanitize(defuseHandlers(html), { ...SANITIZE_CONFIG, ...(config || {}) });
}

const UNESCAPES = { "&amp;": "&", "&lt;": "<", "&gt;": ">", "&quot;": '"', "&#39;": "'" };
const unescapeHtml = (html) => String(html).replace(/&(?:amp|lt|gt|quot|#39);/g, (m) => UNESCAPES[m]);

/** Plain text as block HTML: escaped, line breaks kept as <br>. */
export const textToBlockHtml = (text) => escapeHtml(text).replace(/\r?\n/g, "<br>");

// Applied after `code` spans are set aside: nothing inside code is formatted.
const INLINE_RULES = [
  [/\*\*([^*\n]+)\*\*/g, (m, text) => `<strong>${text}</strong>`],
  [/(^|[^\w*])\*([^*\s][^*\n]*?)\*(?!\w)/g, (m, lead, text) => `${lead}<em>${text}</em>`],
  [/~~([^~\n]+)~~/g, (m, text) => `<s>${text}</s>`],
];

/**
 * Text with light inline Markdown (`code`, **bold**, *italic*, ~~struck~~, [label](http address))
 * as block HTML. The text is escaped first, so every "<" the user wrote stays a character; only
 * the markup produced here is markup, and links keep http(s) addresses only.
 */
export function formatInline(text) {
  const codes = [];
  let html = escapeHtml(text).replace(/`([^`\n]+)`/g, (m, code) => {
    codes.push(code);
    return `\uE000${codes.length - 1}\uE000`;
  });
  for (const [pattern, replace] of INLINE_RULES) html = html.replace(pattern, replace);
  html = html.replace(/\[([^\]\n]+)\]\(([^)\s]+)\)/g, (m, label, href) => {
    const decoded = unescapeHtml(href);
    const safe = safeHttpUrl(decoded);
    return safe ? `<a href="${escapeHtml(safe)}">${label}</a>` : m;
  });
  html = html.replace(/\uE000(\d+)\uE000/g, (m, i) => `<code>${codes[Number(i)]}</code>`);
  return html.replace(/\r?\n/g, "<br>");
}
