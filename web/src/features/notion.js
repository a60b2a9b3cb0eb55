// The Notion connector: the integration token goes to the system vault through the native
// side; pages shared with the integration are listed, then imported in order as workspace
// pages. A page imported again updates the page that holds its Notion id.
import { registerFeature } from "../shell/features.js";
import { propsOf } from "../store/model.js";
import { STRINGS } from "./notion/strings.js";
import { notionBlocks, notionTitle, hostedImage } from "./notion/mapping.js";

export const NOTION_EXPORT_GUIDE = "https://www.notion.so/help/export-your-content";
export const NOTION_INTEGRATIONS = "https://www.notion.so/my-integrations";

const errorText = (error) => (typeof error === "string" ? error : error?.message ? String(error.message) : String(error ?? ""));

export function installNotion(ctx) {
  const { CV, h } = ctx;
  const s = ctx.strings(STRINGS);

  // Outside addresses open in a browser tab (a new window outside the desktop program).
  // The panel's script may still be on its way: the tab opens once the panel is there.
  async function openOutside(url) {
    ctx.closeModal();
    await CV.openBrowser();
    CV.browserPanel().openUrl(url, { newTab: true });
  }

  const dialog = (...children) => ctx.showModal(h("div", { className: "notion-dialog", attrs: { role: "dialog" } }, ...children), { className: "notion-card" });
  const actions = (...buttons) => h("div", { className: "modal-actions" }, ...buttons);
  const button = (text, onClick, className = "btn") => h("button", { className, type: "button", text, on: { click: onClick } });

  async function open() {
    if (!ctx.isDesktop) {
      dialog(h("h3", { text: s("desktopTitle") }), h("p", { text: s("desktopText") }),
        actions(button(s("exportGuide"), () => openOutside(NOTION_EXPORT_GUIDE)), button(s("close"), () => ctx.closeModal(), "btn primary")));
      return;
    }
    let present = false;
    try {
      present = Boolean((await ctx.invoke("browser_notion_secret_status", {}))?.present);
    } catch {
      present = false;
    }
    if (present) showImport();
    else showConnect();
  }

  function head(title) {
    return [h("div", { className: "tool-kicker", text: s("kicker") }), h("h3", { text: title }), h("p", { className: "muted", text: s("intro") })];
  }

  function showConnect() {
    const secret = h("input", { type: "password", name: "notionSecret", placeholder: s("secretPlaceholder"), attrs: { autocomplete: "off", "aria-label": s("secret") } });
    const status = h("p", { className: "notion-status muted", attrs: { role: "status" } });
    const save = button(s("saveConnection"), async () => {
      const token = secret.value.trim();
      if (!token) return;
      status.textContent = s("saving");
      save.disabled = true;
      try {
        await ctx.invoke("browser_notion_save_secret", { secret: token });
      } catch (error) {
        status.textContent = errorText(error);
        save.disabled = false;
        return;
      }
      secret.value = "";
      open();
    }, "btn primary");
    dialog(...head(s("connectTitle")),
      h("label", { className: "notion-field" }, h("span", { text: s("secret") }), secret),
      h("ol", { className: "notion-steps" }, h("li", { text: s("step1") }), h("li", { text: s("step2") }), h("li", { text: s("step3") })),
      status,
      actions(button(s("cancel"), () => ctx.closeModal()), button(s("createIntegration"), () => openOutside(NOTION_INTEGRATIONS)), save));
    secret.focus();
  }

  function showImport() {
    const filter = h("input", { type: "search", name: "notionFilter", placeholder: s("filter"), attrs: { "aria-label": s("filter") } });
    const list = h("div", { className: "notion-list" }, h("p", { className: "muted", text: s("listHint") }));
    const status = h("p", { className: "notion-status muted", attrs: { role: "status" } });
    const run = button(s("importSelected"), () => importSelected(), "btn primary");
    run.disabled = true;
    let pages = [];
    const ticked = () => [...list.querySelectorAll("input[type=checkbox]")].map((box, i) => (box.checked ? pages[i] : null)).filter(Boolean);
    list.addEventListener("change", () => {
      run.disabled = ticked().length === 0;
    });

    async function load() {
      status.textContent = s("reading");
      try {
        const answer = await ctx.invoke("browser_notion_search", { query: filter.value.trim() || null });
        pages = (Array.isArray(answer?.results) ? answer.results : []).filter((r) => r && r.object === "page" && typeof r.id === "string");
      } catch (error) {
        status.textContent = errorText(error);
        return;
      }
      list.replaceChildren(...pages.map((page) => h("label", { className: "notion-row" },
        h("input", { type: "checkbox" }),
        h("span", { className: "notion-row-text" },
          h("strong", { text: notionTitle(page, s("untitled")) }),
          h("span", { className: "muted", text: typeof page.url === "string" && page.url ? page.url : s("sharedPage") })))));
      run.disabled = true;
      status.textContent = pages.length ? s("found", { n: pages.length }) : s("none");
    }

    async function importSelected() {
      const chosen = ticked();
      if (!chosen.length) return;
      run.disabled = true;
      let count = 0;
      let truncated = 0;
      let hosted = 0;
      try {
        const known = new Map();
        for (const page of await CV.api.pages()) {
          const id = propsOf(page).notionId;
          if (typeof id === "string" && id && !page.deleted_at) known.set(id, page);
        }
        for (const [i, page] of chosen.entries()) {
          status.textContent = s("importing", { i: i + 1, n: chosen.length });
          const answer = await ctx.invoke("browser_notion_page", { pageId: page.id });
          const blocks = Array.isArray(answer?.blocks) ? answer.blocks : [];
          if (answer?.truncated) truncated += 1;
          if (blocks.some(hostedImage)) hosted += 1;
          await savePage(known, page, answer?.page || page, notionBlocks(blocks, s("emptyPage")));
          count += 1;
        }
      } catch (error) {
        status.textContent = s("stopped", { count, message: errorText(error) });
        run.disabled = ticked().length === 0;
        await CV.loadTree();
        return;
      }
      await CV.loadTree();
      ctx.closeModal();
      CV.openImportHub();
      ctx.toast(s("done", { n: count }) + (truncated ? s("truncated", { k: truncated }) : "") + (hosted ? s("hostedImages") : ""));
    }

    filter.addEventListener("keydown", (e) => {
      if (e.key !== "Enter") return;
      e.preventDefault();
      load();
    });
    const disconnect = button(s("disconnect"), async () => {
      try {
        await ctx.invoke("browser_notion_delete_secret", {});
      } catch (error) {
        status.textContent = errorText(error);
        return;
      }
      open();
    });
    dialog(...head(s("importTitle")),
      h("div", { className: "notion-tools" }, filter, button(s("load"), () => load()), disconnect),
      list,
      status,
      actions(button(s("cancel"), () => ctx.closeModal()), run));
    filter.focus();
  }

  /** Creates the page, or updates the page already imported from the same Notion page. */
  async function savePage(known, listed, page, blocks) {
    const notionId = String(listed.id);
    const title = notionTitle(page, s("untitled"));
    const content = JSON.stringify(blocks);
    const existing = known.get(notionId);
    if (existing) {
      const props = { ...propsOf(existing), notionId, notionUrl: String(page.url ?? listed.url ?? "") };
      const response = await CV.api.update(existing.id, { title, content, props: JSON.stringify(props) });
      if (response && response.ok === false) throw new Error(`HTTP ${response.status}`);
      return;
    }
    const workspace = CV.state.activeWorkspace !== "all" ? CV.state.activeWorkspace : "personal";
    const props = { workspace, notionId, notionUrl: String(page.url ?? listed.url ?? "") };
    const created = await CV.api.create({ title, category: "Imported", content, props: JSON.stringify(props) });
    if (created?.error) throw new Error(String(created.error));
    known.set(notionId, created);
  }

  CV.openNotionImport = open;
}

/** The entry of the Import view. */
export function notionImportEntry(ctx) {
  const s = ctx.strings(STRINGS);
  return ctx.h("button", { className: "menu-item", type: "button", on: { click: () => { ctx.closeModal(); ctx.CV.openNotionImport(); } } },
    ctx.h("strong", { text: s("entry") }), ctx.h("span", { className: "muted", text: ` ${s("entryNote")}` }));
}

registerFeature({ name: "notion", install: installNotion });
