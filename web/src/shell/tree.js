// The page tree of the sidebar: favourites, loose pages and sections, drawn in slices.
import { propsOf, isHiddenPage } from "../store/model.js";
import { ICONS } from "./icons.js";
import { SHELL_STRINGS } from "./shell-strings.js";
import { drawInSlices } from "./slices.js";

export function installTree(ctx) {
  const { CV, h, $, clear, t } = ctx;
  const s = ctx.strings(SHELL_STRINGS);
  const { state } = CV;
  const writeJson = (key, value) => ctx.storage.writeJson(key, value);
  const visibleInWorkspace = (page) => {
    if (state.activeWorkspace === "all") return true;
    return (propsOf(page).workspace || "personal") === state.activeWorkspace;
  };

  CV.loadTree = async function loadTree() {
    const list = await CV.api.pages();
    state.pages = Array.isArray(list) ? list : [];
    CV.renderTree();
    if (state.view === "home") CV.renderHome();
    CV.renderTabs();
    return state.pages;
  };

  function treeItem(page, depth, childrenOf) {
    const children = childrenOf.get(page.id) || [];
    const open = state.expanded.has(page.id);
    const hidden = isHiddenPage(page);
    const row = h("div", {
      className: `tree-item${state.current?.id === page.id ? " active" : ""}`,
      attrs: { role: "treeitem", "aria-expanded": children.length ? String(open) : "false" },
      dataset: { id: page.id },
      style: `--depth:${depth}`,
    },
    h("button", {
      className: "tree-toggle",
      text: children.length ? (open ? "▾" : "▸") : "",
      attrs: { "aria-label": open ? s("collapse") : s("expand"), tabindex: children.length ? "0" : "-1" },
      on: {
        click: (e) => {
          e.stopPropagation();
          if (open) state.expanded.delete(page.id);
          else state.expanded.add(page.id);
          writeJson("expanded", [...state.expanded]);
          CV.renderTree();
        },
      },
    }),
    h("button", {
      className: "tree-link",
      on: { click: () => CV.openPage(page.id), contextmenu: (e) => CV.openTreeMenu(e, page) },
    },
    h("span", {
      className: "tree-icon",
      text: page.encrypted ? ICONS.lock : hidden ? ICONS.hidden : page.icon || ICONS.page,
      title: hidden ? s("hiddenPageNote") : undefined,
    }),
    h("span", { className: "tree-title", text: page.title || t("Untitled") })),
    h("button", { className: "tree-add", text: "+", title: s("addSubPage"), on: { click: (e) => { e.stopPropagation(); CV.createBlankPage({ parent_id: page.id }); } } }));
    const wrap = h("div", { className: "tree-node" }, row);
    if (open && children.length) {
      const list = h("div", { className: "tree-children", attrs: { role: "group" } });
      for (const child of children) list.append(treeItem(child, depth + 1, childrenOf));
      wrap.append(list);
    }
    return wrap;
  }

  // The default sections keep their stored names; they are shown in the interface language.
  const sectionLabel = (name) => (Object.hasOwn(SHELL_STRINGS.en, `section.${name}`) ? s(`section.${name}`) : name);

  function sectionHeader(name) {
    const key = `section:${name}`;
    const collapsed = state.filterCollapsed.has(key);
    return h("div", { className: "tree-section" },
      h("button", {
        className: "tree-section-toggle",
        text: `${collapsed ? "▸" : "▾"} ${sectionLabel(name)}`,
        on: { click: () => { if (collapsed) state.filterCollapsed.delete(key); else state.filterCollapsed.add(key); CV.renderTree(); } },
      }),
      h("button", { className: "tree-add", text: "+", title: s("newPageIn", { name: sectionLabel(name) }), on: { click: () => CV.createBlankPage({ category: name }) } }));
  }

  // The first rows of the tree are drawn at once (more than a tall window shows); later rows a
  // slice at a time as the tree is scrolled towards them.
  const TREE_FIRST_ROWS = 80;
  const TREE_SLICE_ROWS = 100;
  let treeSlices = null;

  CV.renderTree = function renderTree() {
    const tree = $("tree");
    if (!tree) return;
    treeSlices?.stop();
    clear(tree);
    const pages = state.pages.filter(visibleInWorkspace);
    // One pass builds the indexes; the tree is drawn without searching the page list per node.
    const byId = new Map(state.pages.map((p) => [p.id, p]));
    const childrenOf = new Map();
    for (const p of state.pages) {
      if (!p.parent_id || !byId.has(p.parent_id)) continue;
      if (!childrenOf.has(p.parent_id)) childrenOf.set(p.parent_id, []);
      childrenOf.get(p.parent_id).push(p);
    }
    const roots = pages.filter((p) => !p.parent_id || !byId.has(p.parent_id));
    const favs = [...state.favs].map((id) => byId.get(id)).filter(Boolean);
    // Rows in drawing order, each a function that makes its element.
    const rows = [];
    if (favs.length) {
      rows.push(() => h("div", { className: "tree-section" }, h("span", { text: s("favourites") })));
      for (const page of favs) rows.push(() => treeItem(page, 0, childrenOf));
    }
    const sections = new Map((CV.pageModel.sections() || []).map((name) => [name, []]));
    const loose = [];
    for (const page of roots) {
      if (!page.category) loose.push(page);
      else {
        if (!sections.has(page.category)) sections.set(page.category, []);
        sections.get(page.category).push(page);
      }
    }
    for (const page of loose) rows.push(() => treeItem(page, 0, childrenOf));
    if (!pages.length) rows.push(() => h("p", { className: "tree-empty", text: t("No pages yet") }));
    for (const [name, list] of sections) {
      rows.push(() => sectionHeader(name));
      if (!state.filterCollapsed.has(`section:${name}`)) for (const page of list) rows.push(() => treeItem(page, 0, childrenOf));
    }
    const newSection = h("button", {
      className: "tree-new-section",
      text: s("newSection"),
      on: {
        click: async () => {
          const name = await CV.modalPrompt(s("newSectionTitle"), "", {});
          if (name && CV.pageModel.addCustomCategory(name)) CV.renderTree();
        },
      },
    });
    tree.append(newSection);
    treeSlices = drawInSlices(ctx.win, {
      container: tree, before: newSection, rows, first: TREE_FIRST_ROWS, slice: TREE_SLICE_ROWS, scroller: tree,
      onDrawn: () => tree.dispatchEvent(new CustomEvent("cv:tree-drawn")),
    });
  };

  /** Marks the open page in the drawn tree and refreshes its title, without redrawing the tree. */
  CV.refreshTreeItem = function refreshTreeItem(page) {
    const tree = $("tree");
    if (!tree) return;
    for (const el of tree.querySelectorAll(".tree-item.active")) el.classList.remove("active");
    if (!page) return;
    for (const el of tree.querySelectorAll(".tree-item")) {
      if (el.dataset.id !== page.id) continue;
      el.classList.add("active");
      const title = el.querySelector(".tree-title");
      if (title) title.textContent = page.title || t("Untitled");
    }
  };
}
