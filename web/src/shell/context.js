// The context object every workspace module is handed: what it may use, named, instead of
// reaching into globals or other modules' closures.
import { localDate } from "./dates.js";

export const NATIVE_UNAVAILABLE = "Native runtime unavailable";

/**
 * createContext(win) after the core has built window.CV. Members:
 *   win, doc, CV                   the window, its document, the namespace (see ./surface.js)
 *   storage                        JSON/localStorage helper (./storage.js)
 *   t(key), strings(table)         interface language: the shell's words, a surface's own table
 *   h, $, clear                    DOM helpers (./dom.js)
 *   toast, confirm, prompt,        in-app notices and dialogs (./dialogs.js); never window.alert,
 *   showModal, closeModal          confirm or prompt
 *   holdOverlay()                  → release: hold native tab views hidden while a floating element shows
 *   routes                         the router (./router.js): routes.set(view, open), routes.add({...})
 *   openToolPage(...)              a full-page tool view
 *   isDesktop, invoke, listen      native commands and events through the desktop bridge
 *   on(event, fn)                  a document event ("cv:view-shown", "cv:page-opened", …) → off()
 *   now(), today()                 clock (ms) and the local date "YYYY-MM-DD"
 *   setTimeout, setInterval,       the window's timers (they stop with the document)
 *   clearTimeout, clearInterval
 *   reportError(message, error)    a failure worth telling the user about, as a notice
 *   isAbsent(id)                   set by ./absent-features.js: true when this version lacks the feature now
 */
export function createContext(win, CV = win.CV) {
  const doc = win.document;
  const desktop = win.CV_DESKTOP;
  const isDesktop = Boolean(desktop?.isDesktop);
  return {
    win,
    doc,
    CV,
    storage: CV.storage,
    t: CV.t,
    strings: CV.strings,
    h: CV.h,
    $: CV.$,
    clear: CV.clear,
    toast: CV.toast,
    confirm: CV.confirmPanel,
    prompt: CV.modalPrompt,
    showModal: CV.showModal,
    closeModal: CV.closeModal,
    holdOverlay: CV.holdOverlay,
    get routes() {
      return CV.routes;
    },
    openToolPage: (...args) => CV.openToolPage(...args),
    isDesktop,
    invoke(command, args = {}) {
      if (!isDesktop) return Promise.reject(new Error(NATIVE_UNAVAILABLE));
      try {
        return Promise.resolve(desktop.invoke(command, args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen(event, handler) {
      if (!isDesktop) return Promise.resolve(() => {});
      try {
        return Promise.resolve(desktop.listen(event, handler)).catch(() => () => {});
      } catch {
        return Promise.resolve(() => {});
      }
    },
    on(event, fn) {
      doc.addEventListener(event, fn);
      return () => doc.removeEventListener(event, fn);
    },
    now: () => Date.now(),
    today: () => localDate(Date.now()),
    setTimeout: (...args) => win.setTimeout(...args),
    setInterval: (...args) => win.setInterval(...args),
    clearTimeout: (id) => win.clearTimeout(id),
    clearInterval: (id) => win.clearInterval(id),
    reportError: (message) => CV.toast(message),
  };
}
