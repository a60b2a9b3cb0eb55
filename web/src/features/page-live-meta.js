// The open page's meta line and the window title follow the page while it is edited: the block
// count as blocks come and go, the title as it is typed. The line's wording stays the one the
// page was opened with; only its leading count changes.
import { registerFeature } from "../shell/features.js";

/** The meta line with its leading count replaced; the text as it is when it has none. */
export const withCount = (text, count) => String(text ?? "").replace(/^\d+/, String(count));

/** "<title> - Vantrel", the untitled word standing in for an empty title. */
export const windowTitle = (title, untitled) => `${String(title ?? "").trim() || untitled} - Vantrel`;

registerFeature({
  name: "page-live-meta",
  install(ctx) {
    const { CV, doc } = ctx;
    let frame = 0;
    const update = () => {
      frame = 0;
      if (!CV.state.current) return;
      const meta = ctx.$("pageMeta");
      if (meta) meta.textContent = withCount(meta.textContent, CV.state.blocks.length);
      const title = ctx.$("pageTitle");
      if (title) doc.title = windowTitle(title.value, ctx.t("Untitled"));
    };
    const soon = () => {
      if (!frame) frame = (ctx.win.requestAnimationFrame || ((fn) => ctx.setTimeout(fn, 16)))(update);
    };
    doc.addEventListener("input", (e) => {
      if (e.target?.closest?.("#pageTitle, #blocks")) soon();
    }, true);
    const blocks = ctx.$("blocks");
    if (blocks && typeof ctx.win.MutationObserver === "function") new ctx.win.MutationObserver(soon).observe(blocks, { childList: true });
  },
});
