// The privacy check before a page leaves the workspace: secrets, contact details, tokens and
// sensitive words in its title, category, tags and block text.
import { stripTags } from "../../store/model.js";
import { SECRET_FIELDS } from "./records.js";

const EMAIL = /[A-Z0-9._%+-]+@[A-Z0-9.-]+\.[A-Z]{2,}/gi;
const PHONE = /\+?\d[\d\s.()/-]{7,}\d/g;
// Published forms of AI-provider keys, code-hosting tokens and chat-workspace tokens, and long hexadecimal runs.
const TOKENS = [
  /\bsk-(?:ant-|proj-)?[A-Za-z0-9_-]{20,}/g,
  /\bgh[pousr]_[A-Za-z0-9]{30,}/g,
  /\bgithub_pat_[A-Za-z0-9_]{30,}/g,
  /\bglpat-[A-Za-z0-9_-]{20,}/g,
  /\bxox[abposr]-[A-Za-z0-9-]{10,}/g,
  /\bAIza[0-9A-Za-z_-]{35}\b/g,
  /\b[0-9a-fA-F]{32,}\b/g,
];
const SENSITIVE = ["api key", "apikey", "api_key", "secret", "token", "bearer", "password", "mot de passe", "mdp", "private key", "client secret"];
const PERSONAL = ["iban", "passport", "passeport", "ssn", "numero fiscal", "carte bancaire", "adresse personnelle", "health", "medical", "sante"];

/** Values of up to 10 characters are kept; longer ones show their first 4 and last 3. */
export const maskValue = (value) => {
  const text = String(value);
  return text.length <= 10 ? text : `${text.slice(0, 4)}...${text.slice(-3)}`;
};

const fold = (text) => text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();

/** Every string held in a block except its secret fields (those are reported as a block). */
function blockText(block, depth = 0) {
  if (block === null || block === undefined || depth > 20) return [];
  if (typeof block === "string") return [stripTags(block)];
  if (typeof block !== "object") return [];
  const skip = SECRET_FIELDS[block.type] || [];
  const out = [];
  for (const [key, value] of Object.entries(block)) {
    if (key === "type" || key === "id" || skip.includes(key)) continue;
    if (typeof value === "string") out.push(stripTags(value));
    else if (value && typeof value === "object") out.push(...blockText(value, depth + 1));
  }
  return out;
}

const unique = (list) => [...new Set(list)];

function matches(text, regex) {
  return unique([...text.matchAll(regex)].map((m) => m[0].trim()));
}

function hasWord(folded, word) {
  const escaped = word.replace(/[.*+?^${}()|[\]\\]/g, "\\$&").replace(/ /g, "[\\s_-]+");
  return new RegExp(`(^|[^a-z0-9])${escaped}([^a-z0-9]|$)`).test(folded);
}

/**
 * Findings of a page (`blocks`: its decrypted blocks, or null): [{ level: "high" | "medium", key, samples }].
 * `key` names the finding in the string table.
 */
export function privacyFindings(page, blocks) {
  const findings = [];
  const list = Array.isArray(blocks) ? blocks : [];
  if (page?.encrypted) findings.push({ level: "high", key: "encryptedPage", samples: [] });
  if (list.some((b) => b && SECRET_FIELDS[b.type])) findings.push({ level: "high", key: "secretBlock", samples: [] });
  const text = [page?.title, page?.category, page?.tags, ...list.flatMap((b) => blockText(b))].filter(Boolean).join("\n");
  const emails = matches(text, EMAIL);
  if (emails.length) findings.push({ level: "medium", key: "emails", samples: emails.slice(0, 4).map(maskValue) });
  const withoutEmails = text.replace(EMAIL, " ");
  const tokens = unique(TOKENS.flatMap((regex) => matches(withoutEmails, regex)));
  const withoutTokens = tokens.reduce((acc, token) => acc.split(token).join(" "), withoutEmails);
  const phones = matches(withoutTokens, PHONE);
  if (phones.length) findings.push({ level: "medium", key: "phones", samples: phones.slice(0, 4).map(maskValue) });
  if (tokens.length) findings.push({ level: "high", key: "tokens", samples: tokens.slice(0, 4).map(maskValue) });
  const folded = fold(text);
  if (SENSITIVE.some((w) => hasWord(folded, w))) findings.push({ level: "high", key: "sensitiveWords", samples: [] });
  if (PERSONAL.some((w) => hasWord(folded, w))) findings.push({ level: "medium", key: "personalData", samples: [] });
  return findings;
}
