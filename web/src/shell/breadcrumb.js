// The breadcrumb of the top bar: the open page's ancestors, a tool title, or the offline notice.
import { h } from "./dom.js";
import { SHELL_STRINGS } from "./shell-strings.js";

/** A read-only guest keeps the notice beside whatever the breadcrumb shows (not beside the offline notice). */
export function guestNote(doc, s) {
  const bc = doc.getElementById("breadcrumb");
  if (!bc || !doc.body.classList.contains("reader") || bc.querySelector(".crumb-note")) return;
  if (bc.dataset.offline === "1") return;
  bc.append(h("span", { className: "crumb-note", text: s("guest") }));
}

export function installBreadcrumb(ctx) {
  const { CV, doc, $, clear, t } = ctx;
  const s = ctx.strings(SHELL_STRINGS);
  CV.guestNote = () => guestNote(doc, s);
  const { state } = CV;
  CV.setBreadcrumb = function setBreadcrumb(parts, { offline = false } = {}) {
    const bc = $("breadcrumb");
    if (!bc) return;
    clear(bc);
    if (offline) bc.dataset.offline = "1";
    else delete bc.dataset.offline;
    const list = Array.isArray(parts) ? parts : [parts];
    list.forEach((part, i) => {
      if (i) bc.append(h("span", { className: "sep", text: "/" }));
      if (part && typeof part === "object") {
        bc.append(h("button", { className: "crumb", text: part.title || t("Untitled"), on: { click: () => CV.openPage(part.id) } }));
      } else bc.append(h("span", { className: "crumb", text: String(part ?? "") }));
    });
    guestNote(doc, s);
  };

  /** The offline notice in place of the breadcrumb. */
  CV.setOffline = function setOffline() {
    CV.setBreadcrumb(s("offline"), { offline: true });
  };

  CV.renderBreadcrumb = function renderBreadcrumb() {
    if (window.navigator && window.navigator.onLine === false) {
      CV.setOffline();
      return;
    }
    const page = state.current;
    if (!page) return;
    const chain = [];
    const seen = new Set();
    let node = page;
    while (node && !seen.has(node.id)) {
      seen.add(node.id);
      chain.unshift(node);
      node = node.parent_id ? state.pages.find((p) => p.id === node.parent_id) : null;
    }
    CV.setBreadcrumb(chain);
  };
}
