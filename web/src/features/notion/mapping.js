// Notion pages as workspace pages: blocks mapped one by one (text escaped into block HTML),
// the page title, and the page body to write.
import { escapeHtml, textToBlockHtml, safeHttpUrl } from "../../shell/safe.js";

const str = (value) => (typeof value === "string" ? value : "");
const obj = (value) => (value && typeof value === "object" && !Array.isArray(value) ? value : {});

/** The concatenated plain text of a rich-text list. */
export const plainText = (list) => (Array.isArray(list) ? list.map((part) => str(obj(part).plain_text)).join("") : "");

const depthOf = (block) => {
  const depth = Number(block.corvella_depth);
  return Number.isInteger(depth) && depth > 0 ? Math.min(depth, 11) : 0;
};

/** One Notion block (with its nesting depth) as a workspace block, or null when it is dropped. */
export function notionBlock(raw) {
  const block = obj(raw);
  const type = str(block.type);
  const body = obj(block[type]);
  const text = plainText(body.rich_text);
  const html = textToBlockHtml(text);
  const level = depthOf(block);
  switch (type) {
    case "heading_1":
    case "heading_2":
    case "heading_3":
      return { type: `h${type.slice(-1)}`, text: html };
    case "bulleted_list_item":
      return { type: "bullet", text: html, level };
    case "numbered_list_item":
      return { type: "numbered", text: html, level };
    case "to_do":
      return { type: "todo", text: html, checked: body.checked === true, level };
    case "quote":
      return { type: "quote", text: html };
    case "code":
      // Code blocks hold plain text: the editor draws it as text.
      return { type: "code", text, lang: str(body.language) || "plain text" };
    case "divider":
      return { type: "divider" };
    case "image": {
      const url = safeHttpUrl(str(obj(body.external).url) || str(obj(body.file).url));
      return url ? { type: "image", url, caption: escapeHtml(plainText(body.caption)) } : null;
    }
    case "paragraph":
    case "callout":
    case "toggle":
      return { type: "p", text: html };
    default:
      return text ? { type: "p", text: html } : null;
  }
}

/** True when a block points at a file hosted by Notion (its address expires). */
export const hostedImage = (raw) => obj(raw).type === "image" && Boolean(str(obj(obj(obj(raw).image).file).url));

/** The page's title property, else the address's last segment without its id, else "Notion page". */
export function notionTitle(page, fallback = "Notion page") {
  const props = obj(obj(page).properties);
  for (const prop of Object.values(props)) {
    if (obj(prop).type !== "title") continue;
    const text = plainText(prop.title).trim();
    if (text) return text;
  }
  let segment = "";
  try {
    segment = decodeURIComponent(new URL(str(obj(page).url)).pathname.split("/").filter(Boolean).pop() || "");
  } catch {
    segment = "";
  }
  const name = segment.replace(/-?[0-9a-f]{32}$/i, "").replace(/-/g, " ").trim();
  return name || fallback;
}

/** The workspace blocks of a page: mapped blocks, nulls dropped, or one paragraph when none is left. */
export function notionBlocks(blocks, emptyText) {
  const mapped = (Array.isArray(blocks) ? blocks : []).map(notionBlock).filter(Boolean);
  return mapped.length ? mapped : [{ type: "p", text: escapeHtml(emptyText) }];
}
