// Tree and page menus, versions, find and replace, and the multi-selection bar.
import { countInHtml, replaceInHtml, applyMultiAction } from "./block-ops.js";
import { isHiddenPage, propsOf } from "../store/model.js";
import { PAGE_MENU_STRINGS } from "./page-menu-strings.js";
import { STATUS_STRINGS, statusKey } from "../shell/status-strings.js";
import { LANGUAGE_EVENT } from "../shell/i18n.js";

const CV = window.CV;
const { $, h, clear, state, t } = CV;
const s = CV.strings(PAGE_MENU_STRINGS);
/** The name of a page status in the interface language. */
const statusWords = CV.strings(STATUS_STRINGS);
export const statusLabel = (status) => statusWords(statusKey(status));

function actionList(title, actions) {
  const list = h("div", { className: "menu-list" }, h("h3", { text: title }));
  for (const action of actions) {
    if (!action) continue;
    list.append(h("button", {
      className: `menu-item${action.danger ? " danger" : ""}`,
      text: action.label,
      on: { click: async () => { CV.closeModal(); await action.run(); } },
    }));
  }
  CV.showModal(list, { className: "menu" });
}

function toggleFav(page) {
  if (state.favs.has(page.id)) state.favs.delete(page.id);
  else state.favs.add(page.id);
  CV.writeJson("favs", [...state.favs]);
  CV.renderTree();
}

async function rename(page) {
  const title = await CV.modalPrompt(s("rename"), "", { value: page.title });
  if (title === null) return;
  CV.recordAction({ type: "rename", id: page.id, before: page.title });
  await CV.patchPage(page.id, { title });
}

async function editField(page, field, label, hint) {
  const value = await CV.modalPrompt(label, hint, { value: page[field] || "" });
  if (value === null) return;
  await CV.patchPage(page.id, { [field]: field === "tags" ? value.split(",").map((x) => x.trim()).filter(Boolean).join(",") : value.trim().slice(0, 16) });
}

/** Ids of a page and everything under it: a page cannot move below itself. */
function subtreeIds(id) {
  const ids = new Set([id]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const p of state.pages) if (p.parent_id && ids.has(p.parent_id) && !ids.has(p.id)) ids.add(p.id), (grew = true);
  }
  return ids;
}

async function moveTo(page) {
  const blocked = subtreeIds(page.id);
  const targets = state.pages.filter((p) => !blocked.has(p.id));
  const filter = h("input", { className: "modal-input", placeholder: s("filterPages"), attrs: { "aria-label": s("filterPages") } });
  const list = h("div", { className: "menu-list move-list" });
  const move = async (parentId) => {
    CV.closeModal();
    CV.recordAction({ type: "move", id: page.id, before: page.parent_id });
    await CV.patchPage(page.id, { parent_id: parentId });
  };
  const draw = () => {
    clear(list);
    list.append(h("button", { className: "menu-item", text: s("topLevel"), on: { click: () => move(null) } }));
    const q = filter.value.trim().toLowerCase();
    for (const target of targets.filter((p) => !q || String(p.title).toLowerCase().includes(q)).slice(0, 50)) {
      list.append(h("button", { className: "menu-item", text: `${target.icon || CV.icons.page} ${target.title || t("Untitled")}`, on: { click: () => move(target.id) } }));
    }
  };
  filter.addEventListener("input", draw);
  draw();
  CV.showModal(h("div", {}, h("h3", { text: s("moveTitle", { title: page.title || t("Untitled") }) }), filter, list), { className: "menu" });
  filter.focus();
}

function pickStatus(page) {
  actionList(s("status"), CV.STATUSES.map((status) => ({ label: statusLabel(status), run: () => CV.patchPage(page.id, { status: status.id }) })));
}

async function duplicate(page, deep) {
  const copy = await CV.api.duplicate(page.id, deep);
  await CV.loadTree();
  if (copy) CV.openPage(copy.id);
}

async function unhide(page) {
  if (!(await CV.unlockHiddenPage(page))) return;
  const props = { ...propsOf(page) };
  delete props._hidden;
  await CV.patchPage(page.id, { props });
}

function pickWidth(page) {
  actionList(s("pageWidth"), ["narrow", "normal", "wide", "full", "default"].map((choice) => ({
    label: s(`width.${choice}`),
    run: () => {
      if (choice === "default") CV.storage.remove(`pw_${page.id}`);
      else CV.storage.writeText(`pw_${page.id}`, choice);
      if (state.current?.id === page.id) CV.applyPageWidth(page.id);
    },
  })));
}

function pageActions(page) {
  const hidden = isHiddenPage(page);
  return [
    { label: s("open"), run: () => CV.openPage(page.id) },
    { label: s("addSubPage"), run: () => CV.createBlankPage({ parent_id: page.id }) },
    { label: s("rename"), run: () => rename(page) },
    { label: s("moveTo"), run: () => moveTo(page) },
    { label: s("icon"), run: () => editField(page, "icon", s("icon"), s("iconHint")) },
    { label: s("tags"), run: () => editField(page, "tags", s("tags"), s("tagsHint")) },
    { label: s("status"), run: () => pickStatus(page) },
    { label: state.favs.has(page.id) ? s("removeFav") : s("addFav"), run: () => toggleFav(page) },
    { label: s("duplicate"), run: () => duplicate(page, false) },
    { label: s("duplicateDeep"), run: () => duplicate(page, true) },
    { label: s("versions"), run: () => CV.openVersions(page) },
    { label: s("pageWidth"), run: () => pickWidth(page) },
    { label: hidden ? s("unhide") : s("hide"), run: () => (hidden ? unhide(page) : CV.hidePage(page)) },
    ...CV.pageMenuExtras.map((extra) => (typeof extra === "function" ? extra(page) : extra)).filter((x) => x && x.label && x.run),
    { label: s("delete"), danger: true, run: () => CV.deletePage(page.id) },
  ];
}

CV.openTreeMenu = function openTreeMenu(event, page) {
  event.preventDefault();
  actionList(page.title || t("Untitled"), pageActions(page));
};

CV.openPageMenu = function openPageMenu() {
  const page = state.current;
  if (page) actionList(page.title || t("Untitled"), pageActions(page).slice(1));
};

CV.openVersions = async function openVersions(page) {
  const versions = await CV.api.versions(page.id);
  const body = h("div", { className: "versions" });
  if (!versions.length) body.append(h("p", { className: "muted", text: s("noVersions") }));
  for (const v of versions) {
    body.append(h("div", { className: "trash-row" },
      h("span", { className: "trash-title", text: `${new Date(v.created_at).toLocaleString(CV.currentLang())} · ${v.title || t("Untitled")}` }),
      h("button", { className: "btn", text: s("restore"), on: { click: async () => { await CV.saveNow(); await CV.api.restoreVersion(v.id); CV.closeModal(); await CV.openPage(page.id, { fromHistory: true, reload: true }); } } })));
  }
  CV.showModal(h("div", {}, h("h3", { text: s("versions") }), body, h("div", { className: "modal-actions" }, h("button", { className: "btn", text: s("close"), on: { click: () => CV.closeModal() } }))));
};

// ---------- page actions in the top bar ----------

function renderPageActions() {
  const bar = $("breadcrumbActions");
  if (!bar) return;
  clear(bar);
  const page = state.current;
  bar.classList.toggle("hidden", !page || state.view !== "page");
  if (!page) return;
  bar.append(
    h("button", { className: "icon-btn", text: state.favs.has(page.id) ? "★" : "☆", title: s("favourite"), on: { click: () => { toggleFav(page); renderPageActions(); } } }),
    h("button", { className: "icon-btn", text: "⋯", title: s("pageMenu"), attrs: { "aria-label": s("pageMenu") }, on: { click: () => CV.openPageMenu() } }),
  );
}
document.addEventListener("cv:view-shown", renderPageActions);
document.addEventListener("cv:saved", renderPageActions);

// ---------- page header: icon, tags, status, backlinks ----------

async function renderPageHeader() {
  const page = state.current;
  const article = $("page");
  if (!page || !article) return;
  article.querySelector(".page-icon").textContent = page.icon || "";
  const tags = clear(article.querySelector(".page-tags"));
  const status = CV.STATUSES.find((x) => x.id === page.status && x.id);
  if (status) tags.append(h("span", { className: `status status-${status.id}`, text: statusLabel(status) }));
  for (const tag of String(page.tags || "").split(",").map((x) => x.trim()).filter(Boolean)) tags.append(h("span", { className: "tag", text: `#${tag}` }));
  const back = clear(article.querySelector(".page-backlinks"));
  const links = await CV.api.backlinks(page.id);
  if (state.current?.id !== page.id || !links.length) return;
  back.append(h("h4", { text: s("linkedFrom") }), ...links.map((l) => h("button", { className: "link", text: `${l.icon || ""} ${l.title || t("Untitled")}`.trim(), on: { click: () => CV.openPage(l.id) } })));
}
document.addEventListener("cv:page-opened", renderPageHeader);
document.addEventListener(LANGUAGE_EVENT, () => {
  renderPageActions();
  renderPageHeader();
});

// ---------- find and replace ----------

function refreshFind() {
  const q = $("findInput").value;
  const total = state.blocks.reduce((n, b) => n + countInHtml(b.text, q), 0);
  $("findCount").textContent = q ? s("found", { n: total }) : "";
  for (const el of $("blocks").querySelectorAll(".block")) {
    const block = state.blocks[Number(el.dataset.index)];
    el.classList.toggle("find-hit", Boolean(q) && countInHtml(block?.text, q) > 0);
  }
}

function wireFind() {
  $("findInput")?.addEventListener("input", refreshFind);
  $("findInput")?.addEventListener("keydown", (e) => {
    if (e.key === "Enter") $("blocks").querySelector(".find-hit .block-text")?.focus();
  });
  $("replaceAll")?.addEventListener("click", () => {
    const q = $("findInput").value;
    if (!q || !state.current) return;
    state.undoStack.push(JSON.stringify(state.blocks));
    state.blocks = state.blocks.map((b) => (typeof b.text === "string" ? { ...b, text: replaceInHtml(b.text, q, $("replaceInput").value) } : b));
    CV.renderBlocks();
    CV.scheduleSave();
    refreshFind();
  });
}

// ---------- multi-selection ----------

function renderSelection() {
  for (const el of $("blocks")?.querySelectorAll(".block") || []) el.classList.toggle("selected", state.msel.has(Number(el.dataset.index)));
  $("msel-bar")?.classList.toggle("hidden", state.msel.size === 0);
}
CV.renderSelection = renderSelection;

function wireSelection() {
  $("blocks")?.addEventListener("click", (e) => {
    if (!e.altKey) return;
    const row = e.target.closest(".block");
    if (!row) return;
    e.preventDefault();
    const index = Number(row.dataset.index);
    if (state.msel.has(index)) state.msel.delete(index);
    else state.msel.add(index);
    renderSelection();
  });
  $("msel-bar")?.addEventListener("click", (e) => {
    const action = e.target.closest("[data-msel]")?.dataset.msel;
    if (!action) return;
    if (action !== "cancel") {
      state.undoStack.push(JSON.stringify(state.blocks));
      state.blocks = applyMultiAction(state.blocks, [...state.msel], action);
      CV.renderBlocks();
      CV.scheduleSave();
    }
    state.msel.clear();
    renderSelection();
  });
}

wireFind();
wireSelection();
