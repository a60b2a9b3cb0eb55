// Hidden pages: a password asked on opening (a privacy lock; the content is not encrypted).
import { propsOf, isHiddenPage } from "../store/model.js";
import { SHELL_STRINGS } from "./shell-strings.js";

export function installHiddenPages(ctx) {
  const { CV } = ctx;
  const s = ctx.strings(SHELL_STRINGS);
  const { state } = CV;
  async function sha256Hex(text) {
    const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text));
    return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, "0")).join("");
  }

  /** Hidden-page lock: a privacy lock on opening, not encryption (the content stays readable in storage). */
  CV.hiddenPageHash = (salt, password) => sha256Hex(`${salt}:${password}`);

  CV.unlockHiddenPage = async function unlockHiddenPage(page) {
    if (!isHiddenPage(page) || state.hiddenUnlocks.has(page.id)) return true;
    const lock = propsOf(page)._hidden;
    if (!lock || typeof lock !== "object" || !lock.salt || !lock.hash) {
      CV.toast(s("hiddenNoMeta"));
      return false;
    }
    const typed = await CV.modalPrompt("", s("hiddenPassword"), { type: "password" });
    if (typed === null) return false;
    if ((await CV.hiddenPageHash(lock.salt, typed)) !== lock.hash) {
      CV.toast(s("incorrectPassword"));
      return false;
    }
    state.hiddenUnlocks.add(page.id);
    return true;
  };

  CV.hidePage = async function hidePage(page) {
    const first = await CV.modalPrompt("", s("hiddenPassword"), { type: "password" });
    if (!first) return false;
    const second = await CV.modalPrompt("", s("hiddenPassword"), { type: "password" });
    if (second === null) return false;
    if (first !== second) {
      CV.toast(s("passwordsDiffer"));
      return false;
    }
    const salt = crypto.randomUUID();
    const props = { ...propsOf(page), _hidden: { enabled: true, salt, hash: await CV.hiddenPageHash(salt, first), at: Date.now() } };
    state.hiddenUnlocks.add(page.id);
    await CV.patchPage(page.id, { props });
    return true;
  };
}
