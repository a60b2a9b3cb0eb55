// Web Crypto helpers of the vault: PBKDF2-SHA256 key derivation, AES-GCM payloads, Base64.
//
// A payload names the salt and the iteration count its key was derived with:
//   { v: 2, salt, iter, iv, ct }   (salt: 16 bytes, iv: 12 bytes, ct: ciphertext and tag; Base64)
// so data moved from another workspace (or restored from a backup) stays readable with its password.
import { isEncryptedPayload as isPayload } from "../../store/model.js";

export { isPayload };

export const MASTER_ITERATIONS = 150000;
export const BACKUP_ITERATIONS = 160000;
export const SALT_BYTES = 16;
export const IV_BYTES = 12;
export const PAYLOAD_VERSION = 2;

const encoder = new TextEncoder();
const decoder = new TextDecoder();
const ALPHABET = encoder.encode("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
const PAD = 61; // "="
const VALUES = new Int16Array(128).fill(-1);
ALPHABET.forEach((code, i) => { VALUES[code] = i; });

/**
 * Base64 of bytes, through a byte table (no string built character by character: images as data
 * addresses run to megabytes, and spreading them into a call overflows the stack).
 */
export function toBase64(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  const n = view.length;
  const out = new Uint8Array(Math.ceil(n / 3) * 4);
  let o = 0;
  let i = 0;
  for (; i + 2 < n; i += 3) {
    const v = (view[i] << 16) | (view[i + 1] << 8) | view[i + 2];
    out[o++] = ALPHABET[v >> 18];
    out[o++] = ALPHABET[(v >> 12) & 63];
    out[o++] = ALPHABET[(v >> 6) & 63];
    out[o++] = ALPHABET[v & 63];
  }
  if (i < n) {
    const two = i + 1 < n;
    const v = (view[i] << 16) | ((two ? view[i + 1] : 0) << 8);
    out[o++] = ALPHABET[v >> 18];
    out[o++] = ALPHABET[(v >> 12) & 63];
    out[o++] = two ? ALPHABET[(v >> 6) & 63] : PAD;
    out[o++] = PAD;
  }
  return decoder.decode(out);
}

/** Bytes of a Base64 text (padded); throws on anything else. */
export function fromBase64(text) {
  if (typeof text !== "string" || text.length % 4 !== 0) throw new Error("Invalid Base64 data.");
  const codes = encoder.encode(text);
  const pad = codes.length && codes[codes.length - 1] === PAD ? (codes[codes.length - 2] === PAD ? 2 : 1) : 0;
  const out = new Uint8Array((codes.length / 4) * 3 - pad);
  let o = 0;
  for (let i = 0; i < codes.length; i += 4) {
    const last = i + 4 === codes.length;
    const a = VALUES[codes[i]] ?? -1;
    const b = VALUES[codes[i + 1]] ?? -1;
    const c = last && pad >= 2 ? 0 : VALUES[codes[i + 2]] ?? -1;
    const d = last && pad >= 1 ? 0 : VALUES[codes[i + 3]] ?? -1;
    if ((a | b | c | d) < 0) throw new Error("Invalid Base64 data.");
    const v = (a << 18) | (b << 12) | (c << 6) | d;
    out[o++] = v >> 16;
    if (o < out.length) out[o++] = (v >> 8) & 255;
    if (o < out.length) out[o++] = v & 255;
  }
  return out;
}

export function randomBytes(crypto, n) {
  return crypto.getRandomValues(new Uint8Array(n));
}

/** AES-GCM 256 key from a password, a salt (bytes) and an iteration count. */
export async function deriveAesKey(crypto, password, salt, iterations) {
  const material = await crypto.subtle.importKey("raw", encoder.encode(String(password)), "PBKDF2", false, ["deriveKey"]);
  return crypto.subtle.deriveKey(
    { name: "PBKDF2", hash: "SHA-256", salt, iterations },
    material,
    { name: "AES-GCM", length: 256 },
    false,
    ["encrypt", "decrypt"],
  );
}

export async function sealBytes(crypto, key, plain) {
  const iv = randomBytes(crypto, IV_BYTES);
  const ct = new Uint8Array(await crypto.subtle.encrypt({ name: "AES-GCM", iv }, key, plain));
  return { iv, ct };
}

export async function openBytes(crypto, key, iv, ct) {
  return new Uint8Array(await crypto.subtle.decrypt({ name: "AES-GCM", iv }, key, ct));
}

/** The payload object of a payload or its JSON text; throws when it is neither. */
export function payloadOf(value) {
  if (!isPayload(value)) throw new Error("Not an encrypted payload.");
  return typeof value === "string" ? JSON.parse(value) : value;
}

/**
 * A keyring: one password held in memory and the keys derived from it, cached by salt. `salt` and
 * `iter` are those new payloads are written with.
 */
export function createKeyring(crypto, password, { salt, iter = MASTER_ITERATIONS }) {
  const keys = new Map();
  const saltText = typeof salt === "string" ? salt : toBase64(salt);
  const keyFor = (saltB64, iterations) => {
    const id = `${saltB64}|${iterations}`;
    if (!keys.has(id)) {
      const derived = deriveAesKey(crypto, password, fromBase64(saltB64), iterations);
      keys.set(id, derived);
      // A failed derivation is not kept: the next use tries again.
      derived.catch(() => keys.delete(id));
    }
    return keys.get(id);
  };
  return {
    salt: saltText,
    iter,
    keyFor,
    /** Payload object of a text, written under this keyring's salt with a fresh IV. */
    async seal(text) {
      const key = await keyFor(saltText, iter);
      const { iv, ct } = await sealBytes(crypto, key, encoder.encode(String(text)));
      return { v: PAYLOAD_VERSION, salt: saltText, iter, iv: toBase64(iv), ct: toBase64(ct) };
    },
    /** Text of a payload (object or JSON text); throws on a wrong password or damaged data. */
    async open(value) {
      const p = payloadOf(value);
      const key = await keyFor(p.salt, p.iter);
      return decoder.decode(await openBytes(crypto, key, fromBase64(p.iv), fromBase64(p.ct)));
    },
  };
}

// The key-check record: a constant encrypted under the master key, so a mistyped password is
// caught at the prompt instead of producing data nobody can read.
export const CHECK_TEXT = "vantrel-master-key-check";

export async function makeKeyCheck(keyring) {
  return keyring.seal(CHECK_TEXT);
}

export async function verifyKeyCheck(keyring, check) {
  try {
    return (await keyring.open(check)) === CHECK_TEXT;
  } catch {
    return false;
  }
}

export { encoder as utf8Encoder, decoder as utf8Decoder };
