// Web captures into cards: the capture link's hash, the extension's window message and the
// bookmarklet that builds capture links on any page.
import { decodeCaptureHash, captureToCard, CAPTURE_PREFIX } from "./model.js";

const MAX_TOKENS = 500;

/**
 * importCapture(input): input is the address hash (a string) or the extension's message data.
 * The hash is taken off the address before anything else happens, so a second delivery of the
 * same start-up hash finds nothing; `say` words the card made up for it.
 * → "added" | "duplicate" | "bad" | "ignored" | "refused" | "full"
 */
export function createCaptureImporter({ win, cards, tell, onBad, open, say }) {
  const tokens = new Set();
  return function importCapture(input) {
    let capture = null;
    if (typeof input === "string") {
      if (!input.startsWith(CAPTURE_PREFIX) || win.location.hash !== input) return "ignored";
      win.history.replaceState(win.history.state, "", `${win.location.pathname}${win.location.search}`);
      capture = decodeCaptureHash(input);
    } else if (input && typeof input === "object") {
      const token = typeof input.token === "string" || typeof input.token === "number" ? String(input.token) : "";
      if (token) {
        if (tokens.has(token)) return "ignored";
        if (tokens.size >= MAX_TOKENS) tokens.clear();
        tokens.add(token);
      }
      const inner = input.capture ?? input.payload ?? input;
      capture = inner && typeof inner === "object" && !Array.isArray(inner) ? inner : null;
    } else {
      return "ignored";
    }
    if (!capture) {
      onBad();
      return "bad";
    }
    const result = cards.add([captureToCard(capture, say)]);
    tell(result);
    if (!result.ok) return "full";
    open();
    if (result.refused) return "refused";
    return result.added ? "added" : "duplicate";
  };
}

/**
 * The bookmarklet: asks for the question and the answer on the current page, then opens the
 * workspace's capture link. `appUrl` is the workspace address without hash.
 */
export function bookmarkletCode(appUrl, words) {
  const q = JSON.stringify;
  const script = `(()=>{var s=String(getSelection()||"").trim();`
    + `var a=prompt(${q(words.question)},s?${q(words.selection)}:${q(words.page)});if(a===null)return;`
    + `var b=prompt(${q(words.answer)},s||document.title||location.href);if(b===null)return;`
    + `var c={kind:"bookmarklet",title:document.title,url:location.href,selection:s.slice(0,3500),question:a,answer:b,time:Date.now()};`
    + `var u=new TextEncoder().encode(JSON.stringify(c)),t="";for(var i=0;i<u.length;i++)t+=String.fromCharCode(u[i]);`
    + `window.open(${q(appUrl)}+${q(CAPTURE_PREFIX)}+encodeURIComponent(btoa(t)));})()`;
  return `javascript:${encodeURI(script)}`;
}
