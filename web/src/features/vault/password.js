// Password generation and strength.

/** Without the easily confused l, I, O, 0 and 1. */
export const LETTERS_AND_DIGITS = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
export const SYMBOLS = "!@#$%&*-_=+?";
export const DEFAULT_LENGTH = 18;
export const MIN_LENGTH = 8;
export const MAX_LENGTH = 40;

/** A password of `length` characters: each picked by a random 32-bit number modulo the alphabet length. */
export function generatePassword(crypto, { length = DEFAULT_LENGTH, symbols = true } = {}) {
  const n = Math.min(MAX_LENGTH, Math.max(1, Math.floor(Number(length) || DEFAULT_LENGTH)));
  const alphabet = symbols ? LETTERS_AND_DIGITS + SYMBOLS : LETTERS_AND_DIGITS;
  const random = crypto.getRandomValues(new Uint32Array(n));
  let out = "";
  for (let i = 0; i < n; i += 1) out += alphabet[random[i] % alphabet.length];
  return out;
}

/** 0–5: length ≥ 8, length ≥ 14, lower and upper case, a digit, another character. */
export function passwordStrength(password) {
  const text = String(password ?? "");
  let score = 0;
  if (text.length >= 8) score += 1;
  if (text.length >= 14) score += 1;
  if (/[a-z]/.test(text) && /[A-Z]/.test(text)) score += 1;
  if (/\d/.test(text)) score += 1;
  if (/[^A-Za-z0-9]/.test(text)) score += 1;
  return score;
}

export function strengthColor(score) {
  if (score <= 1) return "#e06c75";
  if (score === 2) return "#d19a66";
  if (score === 3) return "#e5c07b";
  return "#98c379";
}
