// Page export from the page menu ("Markdown", "HTML") and Ctrl+E: files built from the stored
// block list, secrets filtered out.
import { pageToMarkdown, pageToHtml, exportFileName } from "./export.js";

export function installPageExport({ win, CV, s, download }) {
  const { state } = CV;
  const sync = (key) => state.syncCache?.[key] ?? "";

  /** The open page's title and blocks as they will be saved. */
  const snapshot = () => ({
    title: win.document.getElementById("pageTitle")?.value ?? state.current?.title ?? "",
    blocks: CV.safeBlocks(state.blocks),
  });

  CV.exportMarkdown = function exportMarkdown() {
    if (!state.current) {
      CV.toast(s("openPage"));
      return null;
    }
    const { title, blocks } = snapshot();
    const name = exportFileName(title, "md");
    download(name, "text/markdown", pageToMarkdown(title, blocks, { sync, s }));
    return name;
  };

  CV.exportHtml = function exportHtml() {
    if (!state.current) {
      CV.toast(s("openPage"));
      return null;
    }
    const { title, blocks } = snapshot();
    const name = exportFileName(title, "html");
    download(name, "text/html", pageToHtml(title, blocks, { sanitize: CV.sanitizeHtml, sync, s }));
    return name;
  };

  // Entries of the open page's menu (the tree menu exports the page it was opened on).
  const forPage = (run) => async (page) => {
    if (state.current?.id !== page.id) await CV.openPage(page.id);
    run();
  };
  CV.pageMenuExtras.push(
    (page) => ({ label: s("exportMarkdown"), run: () => forPage(CV.exportMarkdown)(page) }),
    (page) => ({ label: s("exportHtml"), run: () => forPage(CV.exportHtml)(page) }),
  );
}
