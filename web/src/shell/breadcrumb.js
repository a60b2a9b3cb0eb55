// The breadcrumb of the top bar: the open page's ancestors, a tool title, or the offline notice.
import { h } from "./dom.js";

const GUEST_NOTE = "Guest account - read only";
/** A read-only guest keeps the notice beside whatever the breadcrumb shows (not beside the offline notice). */
export function guestNote(doc) {
  const bc = doc.getElementById("breadcrumb");
  if (!bc || !doc.body.classList.contains("reader") || bc.querySelector(".crumb-note")) return;
  if (bc.textContent === "Offline (read-only)") return;
  bc.append(h("span", { className: "crumb-note", text: GUEST_NOTE }));
}

export function installBreadcrumb(ctx) {
  const { CV, doc, $, clear, t } = ctx;
  const { state } = CV;
  CV.setBreadcrumb = function setBreadcrumb(parts) {
    const bc = $("breadcrumb");
    if (!bc) return;
    clear(bc);
    const list = Array.isArray(parts) ? parts : [parts];
    list.forEach((part, i) => {
      if (i) bc.append(h("span", { className: "sep", text: "/" }));
      if (part && typeof part === "object") {
        bc.append(h("button", { className: "crumb", text: part.title || t("Untitled"), on: { click: () => CV.openPage(part.id) } }));
      } else bc.append(h("span", { className: "crumb", text: String(part ?? "") }));
    });
    guestNote(doc);
  };

  CV.renderBreadcrumb = function renderBreadcrumb() {
    if (window.navigator && window.navigator.onLine === false) {
      CV.setBreadcrumb("Offline (read-only)");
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
