// Content brought in from outside: the browser extension's window messages and address hashes.
import { isTrustedExtensionMessage, hashImportKind } from "./messages.js";

export function installOutsideContent(ctx) {
  const { CV, win, doc } = ctx;
  win.addEventListener("message", (event) => {
    if (!isTrustedExtensionMessage(event, win)) return;
    if (event.data.type === "revision") CV.importRevisionHash(event.data);
    else if (event.data.type === "clip") CV.importClipFromHash(event.data);
  });
  const checkHash = () => {
    const kind = hashImportKind(win.location.hash);
    if (kind === "revision") CV.importRevisionHash(win.location.hash);
    else if (kind === "clip") CV.importClipFromHash(win.location.hash);
  };
  win.addEventListener("hashchange", checkHash);
  win.addEventListener("load", checkHash);
  doc.addEventListener("DOMContentLoaded", checkHash);
  for (const delay of [400, 1200, 2500]) ctx.setTimeout(() => {
    if (hashImportKind(win.location.hash) === "clip") CV.importClipFromHash(win.location.hash);
  }, delay);
}
