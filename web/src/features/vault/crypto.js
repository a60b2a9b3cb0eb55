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
// Bytes per step when turning bytes into a string: large spreads overflow the call stack.
const CHUNK = 0x8000;

/** Base64 of bytes, built in chunks (images as data addresses run to megabytes). */
export function toBase64(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let binary = "";
  for (let i = 0; i < view.length; i += CHUNK) binary += String.fromCharCode.apply(null, view.subarray(i, i + CHUNK));
  return btoa(binary);
}

/** Bytes of a Base64 text; throws on anything that is not Base64. */
export function fromBase64(text) {
  if (typeof text !== "string" || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) throw new Error("Invalid Base64 data.");
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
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
