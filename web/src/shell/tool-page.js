// Full-page tool views: the frame every tool page shares (header, body, breadcrumb, route).
import { slugForTitle } from "./routes.js";
import { SHELL_STRINGS } from "./shell-strings.js";

const TOOL_TAGS = ["p", "h2", "h3", "ul", "ol", "li", "strong", "em", "a", "br", "div", "span", "code"];

export function installToolPage(ctx) {
  const { CV, doc, h, $, clear } = ctx;
  const s = ctx.strings(SHELL_STRINGS);
  CV.openToolPage = function openToolPage(title, subtitle, body, options = {}) {
    if (!options.keepNativeViews) CV.hideNativeViews();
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
          h("div", { className: "tool-kicker", text: s("workspace") }),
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
      // A tool page in another language names its route itself (`options.route`).
      const slug = options.route || slugForTitle(title);
      if (slug) CV.setAppRoute(`/${slug}`);
    }
    return view;
  };
}
