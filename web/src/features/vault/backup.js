// The encrypted backup file: the workspace's live pages (encrypted pages stay encrypted inside),
// its workspaces and its key-check record, under a password of its own.
//   file: { v: 1, alg: "PBKDF2-SHA256-AES-GCM", salt, iv, data }   (Base64; pretty-printed JSON)
import { deriveAesKey, sealBytes, openBytes, toBase64, fromBase64, randomBytes, utf8Encoder, utf8Decoder, SALT_BYTES, IV_BYTES, BACKUP_ITERATIONS } from "./crypto.js";

export const BACKUP_ALG = "PBKDF2-SHA256-AES-GCM";
export const BACKUP_EXTENSION = ".corvella-backup";
/** Larger files are refused before they are read. */
export const MAX_BACKUP_BYTES = 512 * 1024 * 1024;

export const backupFileName = (day) => `corvella-${day}${BACKUP_EXTENSION}`;

/** The plaintext of a backup. */
export function backupPlain({ now, workspaces, activeWorkspace, pages, keyCheck }) {
  const plain = { v: 1, created_at: now, workspaces, activeWorkspace, pages: pages.filter((p) => !p.deleted_at) };
  if (keyCheck) plain.keyCheck = keyCheck;
  return plain;
}

export async function sealBackup(crypto, password, plain) {
  const salt = randomBytes(crypto, SALT_BYTES);
  const key = await deriveAesKey(crypto, password, salt, BACKUP_ITERATIONS);
  const { iv, ct } = await sealBytes(crypto, key, utf8Encoder.encode(JSON.stringify(plain)));
  return JSON.stringify({ v: 1, alg: BACKUP_ALG, salt: toBase64(salt), iv: toBase64(iv), data: toBase64(ct) }, null, 2);
}

/** The outer record of a backup file, or null when the text is not one. */
export function readBackupFile(text) {
  let file;
  try {
    file = JSON.parse(text);
  } catch {
    return null;
  }
  if (!file || typeof file !== "object" || file.v !== 1 || file.alg !== BACKUP_ALG) return null;
  if (![file.salt, file.iv, file.data].every((x) => typeof x === "string")) return null;
  try {
    if (fromBase64(file.salt).length !== SALT_BYTES || fromBase64(file.iv).length !== IV_BYTES) return null;
  } catch {
    return null;
  }
  return file;
}

const isPageRecord = (p) => p && typeof p === "object" && !Array.isArray(p) && typeof p.id === "string" && p.id !== "";

/**
 * The plaintext of a backup file. Throws on a wrong password, a damaged file or a plaintext that
 * is not a backup: callers restore nothing then.
 */
export async function openBackup(crypto, password, text) {
  const file = readBackupFile(text);
  if (!file) throw new Error("not a backup");
  const key = await deriveAesKey(crypto, password, fromBase64(file.salt), BACKUP_ITERATIONS);
  const plain = JSON.parse(utf8Decoder.decode(await openBytes(crypto, key, fromBase64(file.iv), fromBase64(file.data))));
  if (!plain || typeof plain !== "object" || plain.v !== 1 || !Array.isArray(plain.pages) || !plain.pages.every(isPageRecord)) throw new Error("not a backup");
  if (plain.workspaces !== undefined && !(Array.isArray(plain.workspaces) && plain.workspaces.every((w) => w && typeof w.id === "string" && typeof w.name === "string"))) {
    throw new Error("not a backup");
  }
  return plain;
}

/**
 * What restoring would do, against the local pages (id → updated_at): { total, added, replaced,
 * kept }. A local page changed after the backup's copy is kept; one of the same time is written
 * again unchanged (not counted as replaced).
 */
export function restoreCounts(pages, local) {
  let added = 0, replaced = 0, kept = 0, same = 0;
  for (const page of pages) {
    const mine = local.has(page.id) ? Number(local.get(page.id)) : null;
    const theirs = Number(page.updated_at ?? Infinity);
    if (mine === null) added += 1;
    else if (mine > theirs) kept += 1;
    else if (mine === theirs) same += 1;
    else replaced += 1;
  }
  return { total: added + replaced + same, added, replaced, kept };
}
