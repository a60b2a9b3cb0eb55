// First script of the workspace document: marks the page before anything is drawn, keeps the frame
// from being laid out until the first view is drawn, starts reading the page list so the database
// work overlaps the loading of the workspace script, and asks for the words of the interface
// language when it is not English. The pack is written as a deferred script right here, so it is
// fetched at once and runs before the workspace's own deferred script, which comes after it in the
// document.
import { resolveLanguage, systemLanguages, LANGUAGE_KEY } from "../shell/i18n.js";
import { packAddress } from "../shell/language-packs.js";
import { beginEarlyRead } from "../store/early-read.js";
import { STARTING_CLASS, STARTING_LIMIT_MS } from "../shell/starting.js";

document.documentElement.classList.add("landing-mode");
// The frame is laid out once, with its first view drawn: laying out the bare frame before the
// workspace script runs costs a full layout, holds up the script's arrival and is redone at once.
// The start-up shows it (startup.js); should the start-up never finish, it shows after a while.
document.documentElement.classList.add(STARTING_CLASS);
setTimeout(() => document.documentElement.classList.remove(STARTING_CLASS), STARTING_LIMIT_MS);
beginEarlyRead(window);
let stored = null;
try {
  stored = localStorage.getItem(LANGUAGE_KEY);
} catch {
  /* storage refused: the system's language decides */
}
const lang = resolveLanguage(stored, systemLanguages(window));
// A build may keep every language in the scripts themselves (to compare against).
const packs = typeof __VANTREL_LANGUAGE_PACKS__ === "boolean" ? __VANTREL_LANGUAGE_PACKS__ : true;
if (lang !== "en" && packs) document.write(`<script src="${packAddress(lang)}" defer></script>`);
