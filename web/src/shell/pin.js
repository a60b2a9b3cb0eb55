// Start-up PIN: a screen lock, not data protection. Stored as a salted PBKDF2 hash.
import { SHELL_STRINGS } from "./shell-strings.js";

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

/**
 * The PIN lock at start (a screen lock only; it does not encrypt anything): CV.setPin,
 * CV.clearPin, CV.startPinLock. While the lock is up, CV.isLocked() is true and the workspace's
 * shortcuts do nothing.
 */
export function installPinLock(ctx, { prefix }) {
  const { CV, doc, $ } = ctx;
  const s = ctx.strings(SHELL_STRINGS);
  let locked = false;
  CV.isLocked = () => locked;

  CV.setPin = async function setPin() {
    const value = await CV.modalPrompt(s("pinTitle"), s("pinAsk"), { type: "password" });
    if (!isValidPin(value)) return false;
    return ctx.storage.writeText("pinHash", await hashPin(value, { prefix }));
  };

  CV.clearPin = () => ctx.storage.remove("pinHash");

  CV.startPinLock = function startPinLock() {
    const stored = ctx.storage.readText("pinHash");
    const lock = $("pinLock");
    const input = $("pinInput");
    if (!stored || !lock || !input) return false;
    locked = true;
    lock.classList.remove("hidden");
    doc.body.classList.add("pin-locked");
    input.value = "";
    input.focus();
    let seq = 0;
    input.addEventListener("input", async () => {
      const typed = input.value;
      const mine = ++seq;
      if (typed.length < 4) return;
      const ok = await verifyPin(typed, stored, { prefix });
      if (!ok || mine !== seq) return;
      locked = false;
      lock.classList.add("hidden");
      doc.body.classList.remove("pin-locked");
      input.value = "";
      if (isLegacyPinRecord(stored)) ctx.storage.writeText("pinHash", await hashPin(typed, { prefix }));
    });
    return true;
  };
}
