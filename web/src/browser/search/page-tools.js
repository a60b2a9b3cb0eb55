// Summarising the open web page and saving it as a workspace page. The page is captured again
// by the native side; its text becomes escaped block HTML.
import { h } from "../../shell/dom.js";
import { createStrings } from "../../shell/i18n.js";
import { escapeHtml, formatInline, safeHttpUrl } from "../../shell/safe.js";
import * as S from "../state.js";
import { errorText } from "../siteinfo.js";
import { STRINGS } from "./strings.js";
import { answerHtml } from "./results.js";
import { pageSummary } from "./ai.js";

export const CAPTURE_TEXT_CHARS = 30000;
export const CAPTURE_PARAGRAPHS = 80;

/** The blocks of a saved capture: the link, the summary when there is one, then the text's paragraphs. */
export function captureBlocks(capture, summary, s) {
  const url = String(capture?.url ?? "");
  const safe = safeHttpUrl(url);
  const link = safe ? `<a href="${escapeHtml(safe)}">${escapeHtml(url)}</a>` : escapeHtml(url);
  const blocks = [{ type: "p", text: link }];
  // The summary keeps its bold text and line breaks; it is escaped before any of that.
  if (summary) blocks.push({ type: "h2", text: escapeHtml(s("summaryHeading")) }, { type: "p", text: formatInline(summary) });
  blocks.push({ type: "h2", text: escapeHtml(s("capturedHeading")) });
  const paragraphs = [...String(capture?.text ?? "")].slice(0, CAPTURE_TEXT_CHARS).join("")
    .split(/\n\s*\n/).map((x) => x.trim()).filter(Boolean).slice(0, CAPTURE_PARAGRAPHS);
  if (!paragraphs.length) blocks.push({ type: "p", text: escapeHtml(s("noContent")) });
  else for (const text of paragraphs) blocks.push({ type: "p", text: escapeHtml(text) });
  return blocks;
}

export function installPageTools(p) {
  const s = createStrings(STRINGS, () => p.CV.currentLang());

  async function capture(tab) {
    if (!tab || tab.type !== "url" || !tab.url) throw new Error(s("needWebPage"));
    if (!p.isDesktop) throw new Error(s("desktopOnly"));
    return p.native("browser_capture_page", { input: tab.url });
  }

  async function savePage(tab, { captured = null, summary = "" } = {}) {
    try {
      if (!captured) p.setStatus(s("capturingPage"));
      const page = captured || (await capture(tab));
      const title = String(page?.title ?? "").trim() || S.hostOf(page?.url) || S.hostOf(tab?.url) || String(page?.url ?? "");
      await p.CV.createBlankPage({ title, category: "Browser", tags: "browser,web-clip", content: JSON.stringify(captureBlocks(page, summary, s)) });
      p.setStatus(s("pageSaved"));
      return true;
    } catch (error) {
      p.setStatus(errorText(error));
      return false;
    }
  }

  async function summarizePage(tab) {
    p.setStatus(s("capturing"));
    let page;
    try {
      page = await capture(tab);
    } catch (error) {
      p.setStatus(errorText(error));
      return null;
    }
    const summary = await pageSummary({ capture: page, json: p.json, native: p.native, s });
    p.setStatus(summary.ai ? s("summaryDone") : s("summaryExtractive"));
    showSummary(tab, page, summary);
    return summary;
  }

  function showSummary(tab, page, summary) {
    const text = h("div", { className: "browser-answer-text" });
    text.innerHTML = answerHtml(summary.text, 0);
    const url = String(page?.url || tab.url);
    const save = h("button", { className: "btn primary", type: "button", text: s("saveAsPage") });
    save.addEventListener("click", async () => {
      save.disabled = true;
      p.CV.closeModal();
      await savePage(tab, { captured: page, summary: summary.text });
    });
    // The modal holds the native views hidden while it is shown.
    p.CV.showModal(h("div", { className: "browser-summary", attrs: { role: "dialog" } },
      h("div", { className: "tool-kicker", text: summary.ai ? s("kickerAi") : s("kickerExtractive") }),
      h("h3", { text: String(page?.title ?? "").trim() || s("webPage") }),
      h("p", { className: "muted browser-summary-url", text: url }),
      text,
      h("div", { className: "modal-actions" },
        h("button", { className: "btn", type: "button", text: s("close"), on: { click: () => p.CV.closeModal() } }),
        save)), { className: "browser-summary-card" });
  }

  Object.assign(p, { summarizePage, savePage });
}
