// Full-page tool views: the frame every tool page shares (header, body, breadcrumb, route).
import { slugForTitle } from "./routes.js";

const TOOL_TAGS = ["p", "h2", "h3", "ul", "ol", "li", "strong", "em", "a", "br", "div", "span", "code"];

export function installToolPage(ctx) {
  const { CV, doc, h, $, clear } = ctx;
  CV.openToolPage = function openToolPage(title, subtitle, body, options = {}) {
    if (title !== "AI Web Search") CV.hideNativeViews();
    CV.closeModal();
    $("breadcrumbActions")?.classList.add("hidden");
    doc.body.classList.remove("marketplace-mode", "friends-mode", "graph-mode");
    if (!options.preserveCurrent) {
      CV.leaveCurrent();
      CV.clearEditor();
    }
    const view = $("toolView");
    clear(view);
    view.className = `tool-view ${options.className || ""}`.trim();
    if (!options.bare) {
      view.append(h("header", { className: "tool-head" },
        h("div", {},
          h("div", { className: "tool-kicker", text: "Workspace" }),
          h("h1", { className: "tool-title", text: title }),
          subtitle ? h("p", { className: "tool-sub", text: subtitle }) : null),
        h("div", { className: "tool-actions" },
          options.action || null,
          h("button", { className: "btn", text: ctx.t("Home"), on: { click: () => CV.openHome() } }))));
    }
    const content = h("div", { className: "tool-body" });
    if (body && typeof body === "object" && typeof body.nodeType === "number") content.append(body);
    else if (typeof body === "string" && body) content.innerHTML = CV.sanitizeHtml(body, { ALLOWED_TAGS: TOOL_TAGS });
    view.append(content);
    CV.showView("toolView");
    CV.setBreadcrumb(title);
    doc.title = `${title} - Vantrel`;
    if (!options.preserveCurrent && !options.noRoute) {
      const slug = slugForTitle(title);
      if (slug) CV.setAppRoute(`/${slug}`);
    }
    return view;
  };
}
