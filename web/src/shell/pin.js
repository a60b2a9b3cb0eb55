// Start-up PIN: a screen lock, not data protection. Stored as a salted PBKDF2 hash.

export const PIN_PATTERN = /^\d{4,8}$/;
export const PIN_ITERATIONS = 120000;
const b64 = (bytes) => btoa(String.fromCharCode(...new Uint8Array(bytes)));
const unb64 = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));

export const isValidPin = (value) => PIN_PATTERN.test(String(value ?? ""));

async function pbkdf2(subtle, prefix, pin, salt, iterations) {
  const key = await subtle.importKey("raw", new TextEncoder().encode(prefix + pin), "PBKDF2", false, ["deriveBits"]);
  return subtle.deriveBits({ name: "PBKDF2", hash: "SHA-256", salt, iterations }, key, 256);
}

/** "pbkdf2$<iterations>$<salt>$<hash>" for a valid PIN, else null. */
export async function hashPin(pin, { crypto = globalThis.crypto, prefix, iterations = PIN_ITERATIONS } = {}) {
  if (!isValidPin(pin)) return null;
  const salt = crypto.getRandomValues(new Uint8Array(16));
  const bits = await pbkdf2(crypto.subtle, prefix, pin, salt, iterations);
  return `pbkdf2$${iterations}$${b64(salt)}$${b64(bits)}`;
}

/** Digest of an older, unsalted PIN record: Base64(SHA-256(prefix + digits)). */
export async function legacyPinDigest(pin, { crypto = globalThis.crypto, prefix }) {
  return b64(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(prefix + pin)));
}

/** Compares a typed value with a stored record (salted or older unsalted form). */
export async function verifyPin(pin, stored, { crypto = globalThis.crypto, prefix } = {}) {
  const typed = String(pin ?? "");
  if (!stored || typed.length < 4) return false;
  const parts = String(stored).split("$");
  if (parts[0] === "pbkdf2" && parts.length === 4) {
    const iterations = Number(parts[1]);
    if (!Number.isInteger(iterations) || iterations < 1) return false;
    let salt;
    try {
      salt = unb64(parts[2]);
    } catch {
      return false;
    }
    const bits = await pbkdf2(crypto.subtle, prefix, typed, salt, iterations);
    return b64(bits) === parts[3];
  }
  return (await legacyPinDigest(typed, { crypto, prefix })) === stored;
}

export const isLegacyPinRecord = (stored) => Boolean(stored) && !String(stored).startsWith("pbkdf2$");
