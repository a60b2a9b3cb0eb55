// The Revision module, loaded on demand: it takes over CV.openRevision and CV.importRevisionHash
// from their loading stubs.
import { createCardStore } from "./cards.js";
import { dueCards } from "./model.js";
import { createPackStore } from "./packs.js";
import { createRevisionView } from "./view.js";
import { createCaptureImporter, bookmarkletCode } from "./capture.js";
import { STRINGS } from "./revision-strings.js";
import { blocksOf, visibleIds } from "../../store/model.js";
import { htmlToText } from "../../editor/html-text.js";

export const REVISION_CHANGE = "cv:revision-change";

(function install() {
  const win = typeof window === "undefined" ? null : window;
  const CV = win?.CV;
  if (!CV || win.CV_REVISION_MODULE) return;
  win.CV_REVISION_MODULE = true;
  const ctx = CV.context;
  const s = ctx.strings(STRINGS);
  // The page store draws its ids the same way.
  const uuid = () => win.crypto.randomUUID();
  const cards = createCardStore({
    storage: ctx.storage,
    now: ctx.now,
    uuid,
    // The badge takes the due count from here instead of reading every card again.
    onChange: (list) => ctx.doc.dispatchEvent(new win.CustomEvent(REVISION_CHANGE, { detail: { count: list.length, due: dueCards(list, ctx.now()).length } })),
  });
  const packs = createPackStore((path, init) => win.fetch(path, init));

  // Pages for proposals: the most recently updated visible, unencrypted pages still in the tree.
  const readPages = async () => {
    const list = (await CV.api.pages()) || [];
    const visible = visibleIds(list);
    const recent = list.filter((p) => visible.has(p.id) && !p.deleted_at && !p.encrypted).sort((a, b) => (b.updated_at || 0) - (a.updated_at || 0)).slice(0, 80);
    const out = [];
    for (const meta of recent) {
      const page = typeof CV.api.record === "function" ? await CV.api.record(meta.id) : null;
      if (!page || page.encrypted || page.deleted_at) continue;
      out.push({ title: page.title, tags: page.tags, updated_at: page.updated_at, text: blocksOf(page).map((b) => htmlToText(b?.text ?? "")).join("\n") });
    }
    return out;
  };
  const appUrl = () => new URL("/app.html", win.location.href).href;
  const view = createRevisionView(ctx, {
    cards,
    packs,
    readPages,
    bookmarklet: (words) => bookmarkletCode(appUrl(), {
      question: words("bookmarkletQuestion"), answer: words("bookmarkletAnswer"), page: words("bookmarkletDefault"), selection: words("bookmarkletSelection"),
    }),
  });
  const importCapture = createCaptureImporter({
    win,
    cards,
    tell: (result) => view.tellAdded(result),
    onBad: () => ctx.toast(s("captureBad")),
    open: () => view.open("library"),
    say: s,
  });
  CV.openRevision = (tab) => view.open(typeof tab === "string" ? tab : undefined);
  CV.importRevisionHash = (input) => importCapture(input);
})();
