// The command palette: the "Search" page opened with Ctrl+K, the top-bar button or /search. It
// lists workspace actions, saved searches and pages, and runs the chosen entry.
import { registerFeature } from "../../shell/features.js";
import { STRINGS } from "./palette-strings.js";
import { statusNames } from "../../shell/status-strings.js";
import { ACTIONS, offeredActions, visiblePagesOnce, buildEntries, addSavedSearch, removeSavedSearch, pickRandomPage, blocksText } from "./entries.js";
import { createPaletteController } from "./controller.js";
import { buildPaletteView } from "./view.js";

registerFeature({
  name: "palette",
  install(ctx) {
    const { CV, doc, $ } = ctx;
    const { state } = CV;
    const s = ctx.strings(STRINGS);
    let session = null;

    // Decrypted text of encrypted pages while the master key is held, by page id and update time.
    let decrypted = new Map();
    const vault = {
      unlocked() {
        const open = CV.vaultUnlocked() === true;
        if (!open) decrypted = new Map();
        return open;
      },
      text(page) {
        const known = decrypted.get(page.id);
        if (known && known.at === page.updated_at) return known.text;
        // One decryption per page and version, shared by the draws that ask meanwhile.
        const text = CV.decryptBlocks(page).then((blocks) => {
          // Null when locked meanwhile or unreadable: asked again next time.
          if (!Array.isArray(blocks)) {
            if (decrypted.get(page.id)?.text === text) decrypted.delete(page.id);
            return null;
          }
          return blocksText(blocks);
        });
        decrypted.set(page.id, { at: page.updated_at, text });
        return text;
      },
    };

    const statuses = () => CV.STATUSES.map((st) => ({ ...st, aliases: statusNames(st) }));
    const saved = () => (Array.isArray(state.savedSearches) ? state.savedSearches.filter((x) => typeof x === "string") : []);
    const setSaved = (list) => {
      state.savedSearches = list;
      ctx.storage.writeJson("savedSearches", list);
    };

    // Worked out once per opening; a save or a redrawn tree (pages added, moved, hidden) drops it.
    const visible = visiblePagesOnce(() => CV.api.pages());
    ctx.on("cv:saved", () => visible.drop());
    ctx.on("cv:tree-drawn", () => visible.drop());

    const build = (q, previousPageId, stale) => buildEntries(q, {
      s,
      actions: offeredActions({ isAbsent: ctx.isAbsent, hasPage: Boolean(previousPageId) }),
      saved: saved(),
      recents: state.recents,
      visiblePages: () => visible.get(),
      search: (text) => CV.api.search(text),
      vault,
      statuses: statuses(),
      stale,
    });

    const pageExists = (id) => Boolean(id && state.pages.some((p) => p.id === id));

    /** Back to what was shown before the palette: the page, else the view of the address, else Home. */
    async function goBack(previous) {
      if (pageExists(previous.pageId)) return CV.openPage(previous.pageId);
      const path = previous.path;
      if (path && path !== "/search" && !path.startsWith("/page/")) {
        if (await ctx.routes.openPath(path)) {
          CV.setAppRoute(path);
          return undefined;
        }
      }
      return CV.openHome();
    }

    const showing = () => Boolean(session && session.view.root.isConnected && (session.overlay || state.view === "toolView"));

    function end() {
      if (!session) return null;
      const ended = session;
      session = null;
      ended.controller.cancel();
      if (ended.overlay) $("palette")?.classList.add("hidden");
      return ended;
    }

    // Actions without a route of their own; `inPlace` ones act once the palette is closed.
    const RUNS = {
      "new-page": () => CV.createBlankPage(),
      "blank-page": () => CV.createBlankPage(),
      "random-page": async () => {
        const page = pickRandomPage(await CV.api.pages(), state.activeWorkspace);
        return page ? CV.openPage(page.id) : undefined;
      },
      templates: () => CV.openTemplates(),
      productivity: () => CV.openProductivitySuite(),
      assistant: () => {
        if ($("ai-panel")?.classList.contains("hidden")) CV.openAI();
      },
      reader: () => doc.body.classList.add("reader-mode"),
    };

    /** Runs an action: through its route when it has one (the router knows who opens each view). */
    async function runAction(action) {
      // Actions on the open page, and those that leave the view as it is, go back to it first.
      if (action.needsPage || action.inPlace) await closePalette();
      else end();
      if (action.route) await ctx.routes.open(action.route);
      else await RUNS[action.id]?.();
    }

    async function choose(entry) {
      const current = session;
      if (!current || !entry) return;
      const { target } = entry;
      if (target.type === "info") return;
      if (target.type === "saved") {
        current.view.input.value = target.query;
        current.view.input.focus();
        await current.controller.draw(target.query);
        return;
      }
      if (target.type === "save") {
        setSaved(addSavedSearch(saved(), target.query));
        await current.controller.draw(current.view.input.value);
        return;
      }
      if (target.type === "page") {
        end();
        await CV.openPage(target.id);
        return;
      }
      if (target.type === "action") {
        const action = ACTIONS.find((a) => a.id === target.id);
        if (action) await runAction(action);
      }
    }


    async function onKey(e) {
      const current = session;
      if (!current) return;
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        current.controller.move(e.key === "ArrowDown" ? 1 : -1);
      } else if (e.key === "Enter") {
        e.preventDefault();
        const entry = await current.controller.current(current.view.input.value);
        if (session === current) await choose(entry);
      }
    }

    function openPalette(initial = "") {
      if (showing()) {
        session.view.input.focus();
        session.view.input.select();
        return session.view.root;
      }
      end();
      visible.drop();
      // The search text is built in slices on the first search; opening the palette starts it.
      CV.localStore?.warmSearchIndex?.().catch(() => {});
      const previous = { pageId: state.view === "page" ? state.current?.id || null : null, path: ctx.win.location.pathname };
      const current = {};
      current.view = buildPaletteView(ctx, s, {
        onInput: (q) => current.controller.input(q),
        onKey,
        onChoose: (entry, i) => {
          current.controller.setSelected(i);
          choose(entry);
        },
        onPoint: (i) => {
          current.view.select(current.controller.setSelected(i));
        },
        onHint: (q) => {
          current.view.input.value = q;
          current.view.input.focus();
          current.controller.draw(q);
        },
        onRemoveSaved: (q) => {
          setSaved(removeSavedSearch(saved(), q));
          current.controller.draw(current.view.input.value);
        },
      });
      current.controller = createPaletteController({
        build: (q, stale) => build(q, previous.pageId, stale),
        render: (drawn) => current.view.draw(drawn),
        select: (i) => current.view.select(i),
        setTimeout: ctx.setTimeout,
        clearTimeout: ctx.clearTimeout,
      });
      current.previous = previous;
      if (typeof CV.openToolPage === "function") {
        ctx.openToolPage(s("title"), s("subtitle"), current.view.root, { className: "palette-page", route: "search" });
      } else {
        const overlay = $("palette");
        const card = overlay?.querySelector(".palette-card");
        if (!card) return null;
        ctx.clear(card).append(current.view.root);
        overlay.classList.remove("hidden");
        current.overlay = true;
      }
      session = current;
      current.view.input.value = initial;
      current.controller.draw(initial);
      current.view.input.focus();
      return current.view.root;
    }

    /** Leaves the palette for what was shown before it; false when it was not showing. */
    async function closePalette() {
      const wasShowing = showing();
      const ended = end();
      if (!ended || !wasShowing) return false;
      if (!ended.overlay) await goBack(ended.previous);
      return true;
    }

    CV.openPalette = openPalette;
    CV.closePalette = closePalette;
    ctx.routes.set("search", () => CV.openPalette());
    $("palette")?.addEventListener("click", (e) => {
      if (e.target === $("palette")) closePalette();
    });
    // Another view took the window: the palette is gone, Escape no longer leaves it.
    ctx.on("cv:view-shown", (e) => {
      if (session && !session.overlay && e.detail?.id !== "toolView") end();
    });
  },
});
