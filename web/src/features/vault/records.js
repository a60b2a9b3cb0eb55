// What the vault encrypts in stored records: the content of encrypted pages, and the secret fields
// of password and credential blocks in every page (encrypted field by field, so a page that is not
// encrypted still keeps its passwords out of the database and its versions).
import { isPayload } from "./crypto.js";
import { parseJson } from "../../store/model.js";

/** Block type → fields held encrypted. */
export const SECRET_FIELDS = { secret: ["value"], cred: ["pass"] };

export const isSecretBlock = (block) => Boolean(block && typeof block === "object" && SECRET_FIELDS[block.type]);

/** Runs `fn(value, block, field)` over every secret field of the blocks that holds something. */
async function eachSecretField(blocks, fn) {
  let changed = false;
  for (const block of Array.isArray(blocks) ? blocks : []) {
    if (!isSecretBlock(block)) continue;
    for (const field of SECRET_FIELDS[block.type]) {
      const value = block[field];
      if (value === undefined || value === null || value === "") continue;
      const next = await fn(value, block, field);
      if (next !== value) {
        block[field] = next;
        changed = true;
      }
    }
  }
  return changed;
}

/** Encrypts every secret field still held in the clear (in place); true when one changed. */
export function sealSecretFields(blocks, keyring) {
  return eachSecretField(blocks, (value) => (isPayload(value) ? value : keyring.seal(String(value))));
}

/** True when some secret field of the blocks is still in the clear. */
export function hasClearSecrets(blocks) {
  return (Array.isArray(blocks) ? blocks : []).some((block) => isSecretBlock(block)
    && SECRET_FIELDS[block.type].some((field) => typeof block[field] === "string" && block[field] !== ""));
}

/** Re-encrypts every encrypted secret field under `to` (in place); throws when one cannot be read with `from`. */
function rekeySecretFields(blocks, from, to) {
  return eachSecretField(blocks, async (value) => (isPayload(value) ? to.seal(await from.open(value)) : value));
}

/**
 * The content of a page or version rewritten under another keyring: the whole payload for an
 * encrypted page, and the secret fields of the blocks in every case. Returns the new content text,
 * or null when nothing in it is encrypted. Throws when something cannot be read with `from`.
 */
export async function rekeyContent(content, from, to) {
  if (isPayload(content)) {
    const blocks = parseJson(await from.open(content), null);
    if (Array.isArray(blocks)) await rekeySecretFields(blocks, from, to);
    const text = Array.isArray(blocks) ? JSON.stringify(blocks) : await from.open(content);
    return JSON.stringify(await to.seal(text));
  }
  const blocks = parseJson(content, null);
  if (!Array.isArray(blocks)) return null;
  return (await rekeySecretFields(blocks, from, to)) ? JSON.stringify(blocks) : null;
}

/**
 * Every record of the workspace rewritten under a new keyring, computed before anything is
 * written. Fails with { page } naming the first page (tree order: live pages by sort, then the
 * trash) whose data the old password cannot read.
 */
export async function rekeyWorkspace({ pages, versions }, from, to) {
  const ordered = [...pages].sort((a, b) => (a.deleted_at ? 1 : 0) - (b.deleted_at ? 1 : 0) || a.sort - b.sort);
  const byId = new Map(pages.map((p) => [p.id, p]));
  const out = { pages: [], versions: [], encryptedPages: 0 };
  for (const page of ordered) {
    let content;
    try {
      content = await rekeyContent(page.content, from, to);
    } catch {
      throw Object.assign(new Error("incorrect old password"), { page });
    }
    if (content !== null) out.pages.push({ ...page, content });
    if (page.encrypted) out.encryptedPages += 1;
  }
  for (const version of versions) {
    let content;
    try {
      content = await rekeyContent(version.content, from, to);
    } catch {
      throw Object.assign(new Error("incorrect old password"), { page: byId.get(version.page_id) || { title: version.title } });
    }
    if (content !== null) out.versions.push({ ...version, content });
  }
  return out;
}
