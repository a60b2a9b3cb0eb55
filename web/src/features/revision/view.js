// The Revision page: study, library, adding cards, assistant proposals, capture and the pack store.
import { STRINGS } from "./revision-strings.js";
import {
  MAX_CARDS, CATEGORIES, SEEN_KEY, MAX_SEEN, LANGUAGES, dueCards, dueLabel, filterCards, cardKey, proposeCards, packCards, inferLanguage,
} from "./model.js";
import { safeHttpUrl } from "../../shell/safe.js";

const TABS = ["study", "library", "add", "proposals", "capture", "store"];
const TAB_WORDS = { study: "tabStudy", library: "tabLibrary", add: "tabAdd", proposals: "tabProposals", capture: "tabCapture", store: "tabStore" };
const LANG_WORDS = { all: "langAll", en: "langEn", fr: "langFr", es: "langEs", de: "langDe", ja: "langJa", other: "langOther" };
const LIBRARY_LIMIT = 120;

export function createRevisionView(ctx, { cards, packs, readPages, bookmarklet }) {
  const { h, clear, storage } = ctx;
  const s = ctx.strings(STRINGS);
  const state = { tab: "study", revealed: false, filters: { deck: "", category: "", language: "all", query: "" }, proposals: [], packs: null, packQuery: "" };
  let root = null;
  let panel = null;
  let tabBar = null;
  let searchTimer = null;

  const langWord = (code) => (LANG_WORDS[code] ? s(LANG_WORDS[code]) : code);
  // Built-in category and deck names are stored in English and shown in the interface language.
  const BUILT_IN = new Set([...CATEGORIES, "Web"]);
  const nameWord = (name) => (BUILT_IN.has(name) ? s(`cat${name}`) : name);
  /** A pack store failure: our own sentence in the interface language, the service's text as it is. */
  const failure = (answer) => (answer.errorKey ? s(answer.errorKey) : answer.error);
  const labelOf = (card) => {
    const label = dueLabel(card, ctx.now());
    return s(label.key, { n: label.n });
  };

  /** Tells the outcome of an addition, only after the cards were written. */
  function tellAdded(result, { single = true } = {}) {
    if (!result.ok) return false; // the storage helper has already said the store is full
    if (result.refused) {
      ctx.toast(s("full", { max: MAX_CARDS.toLocaleString(ctx.CV.currentLang()) }));
      return result.added > 0;
    }
    if (single) ctx.toast(result.added ? s("added") : s("already"));
    return true;
  }

  const link = (href, text) => h("a", { href, text, attrs: { target: "_blank", rel: "noopener noreferrer" } });

  function media(card) {
    const parts = [];
    if (card.mediaUrl) parts.push(h("img", { className: "revision-media", src: card.mediaUrl, alt: "", attrs: { referrerpolicy: "no-referrer", loading: "lazy" } }));
    if (card.videoUrl) parts.push(link(card.videoUrl, s("openVideo")));
    if (card.linkUrl) parts.push(link(card.linkUrl, s("openLink")));
    if (card.sourceUrl) parts.push(link(card.sourceUrl, card.sourceTitle || s("openSource")));
    return parts.length ? h("div", { className: "revision-links" }, ...parts) : null;
  }

  function study() {
    const due = dueCards(cards.list(), ctx.now());
    const head = h("p", { className: "muted revision-counts", text: `${s("dueCount", { n: due.length })} · ${s(cards.list().length === 1 ? "totalOne" : "totalMany", { n: cards.list().length })}` });
    if (!due.length) return h("div", { className: "revision-study" }, head, h("div", { className: "revision-empty", text: s("noDue") }));
    const card = due[0];
    const rate = (rating) => {
      if (cards.review(card.id, rating).ok) {
        state.revealed = false;
        draw();
      }
    };
    const answer = state.revealed
      ? h("div", { className: "revision-back" }, h("p", { className: "revision-back-text", text: card.back }),
        h("div", { className: "revision-ratings" }, ...["again", "hard", "good", "easy"].map((r) => h("button", {
          className: `btn revision-rate rate-${r}`, dataset: { rating: r }, text: s(r), on: { click: () => rate(r) },
        }))))
      : h("button", { className: "btn primary revision-show", text: s("showAnswer"), on: { click: () => { state.revealed = true; draw(); } } });
    return h("div", { className: "revision-study" }, head,
      h("article", { className: "revision-card", dataset: { id: card.id } },
        h("div", { className: "revision-meta muted", text: [nameWord(card.deck), nameWord(card.category), langWord(card.language), labelOf(card)].join(" · ") }),
        h("h2", { className: "revision-front", text: card.front }),
        media(card), answer));
  }

  const field = (label, input) => h("label", { className: "revision-field" }, h("span", { text: label }), input);
  const languageSelect = (value, withAll) => h("select", { className: "revision-language" },
    ...LANGUAGES.filter((l) => withAll || l !== "all").map((l) => h("option", { value: l, text: langWord(l), selected: l === value })));

  /** The card form: for a new card, or to edit one. → { node, read } */
  function cardForm(card = {}) {
    const input = (value, className) => h("input", { type: "text", className, value: value || "" });
    const area = (value, className) => h("textarea", { className, value: value || "", attrs: { rows: "3" } });
    const els = {
      front: area(card.front, "revision-in-front"), back: area(card.back, "revision-in-back"),
      deck: input(card.deck, "revision-in-deck"), tags: input(card.tags, "revision-in-tags"), category: input(card.category, "revision-in-category"),
      language: languageSelect(card.language || "", false), mediaUrl: input(card.mediaUrl, "revision-in-media"),
      linkUrl: input(card.linkUrl, "revision-in-link"), videoUrl: input(card.videoUrl, "revision-in-video"),
    };
    if (!card.language) els.language.value = "";
    if (!card.language) els.language.prepend(h("option", { value: "", text: "—", selected: true }));
    const node = h("div", { className: "revision-form" },
      field(s("front"), els.front), field(s("back"), els.back),
      h("div", { className: "revision-form-row" }, field(s("deck"), els.deck), field(s("tags"), els.tags), field(s("category"), els.category), field(s("language"), els.language)),
      h("div", { className: "revision-form-row" }, field(s("mediaUrl"), els.mediaUrl), field(s("linkUrl"), els.linkUrl), field(s("videoUrl"), els.videoUrl)));
    const read = () => {
      const out = {};
      for (const [key, el] of Object.entries(els)) out[key] = el.value;
      if (!out.language) out.language = inferLanguage(`${out.front} ${out.back}`);
      return out;
    };
    return { node, read, els };
  }

  function addPane() {
    const form = cardForm();
    const submit = () => {
      const card = form.read();
      if (!card.front.trim() || !(card.back.trim() || safeHttpUrl(card.mediaUrl) || safeHttpUrl(card.linkUrl) || safeHttpUrl(card.videoUrl))) {
        ctx.toast(s("needFront"));
        return;
      }
      const result = cards.add([{ ...card, source: "manual" }]);
      if (tellAdded(result) && result.added) {
        form.els.front.value = "";
        form.els.back.value = "";
        form.els.front.focus();
      }
    };
    return h("div", { className: "revision-add" }, form.node, h("button", { className: "btn primary revision-add-btn", text: s("addCard"), on: { click: submit } }));
  }

  function editCard(card) {
    const form = cardForm(card);
    const close = () => ctx.closeModal();
    const body = h("div", { className: "revision-edit" }, h("h2", { text: s("editTitle") }), form.node,
      h("div", { className: "revision-form-row" },
        h("button", { className: "btn primary", text: s("save"), on: { click: () => {
          if (cards.update(card.id, form.read()).ok) {
            close();
            draw();
          }
        } } }),
        h("button", { className: "btn", text: s("cancel"), on: { click: close } })));
    ctx.showModal(body, { className: "revision-modal" });
  }

  function library() {
    const all = cards.list();
    const decks = [...new Set(all.map((c) => c.deck))].sort();
    const categories = [...new Set(all.map((c) => c.category))].sort();
    const f = state.filters;
    const set = (key) => (e) => { f[key] = e.target.value; drawList(); };
    const select = (key, first, values, word = (v) => v) => h("select", { className: `revision-filter-${key}`, on: { change: set(key) } },
      h("option", { value: "", text: first }), ...values.map((v) => h("option", { value: v, text: word(v), selected: f[key] === v })));
    const lang = languageSelect(f.language, true);
    lang.addEventListener("change", set("language"));
    const search = h("input", { type: "search", className: "revision-search", value: f.query, attrs: { placeholder: s("search"), "aria-label": s("search") },
      on: { input: (e) => { f.query = e.target.value; drawList(); } } });
    const listSlot = h("div", { className: "revision-library-list" });
    function drawList() {
      const current = filterCards(all, f).slice(0, LIBRARY_LIMIT);
      clear(listSlot).append(
        h("p", { className: "muted", text: s("shownOf", { shown: current.length, total: filterCards(all, f).length }) }),
        current.length ? h("ul", { className: "revision-list" }, ...current.map(libraryRow)) : h("p", { className: "revision-empty", text: s("noCards") }));
      listSlot.dataset.count = String(current.length);
    }
    const exportBtn = h("button", { className: "btn small revision-export", text: s("export"), on: { click: async () => {
      try {
        await ctx.win.navigator.clipboard.writeText(JSON.stringify(filterCards(cards.list(), f).slice(0, LIBRARY_LIMIT), null, 2));
        ctx.toast(s("exported"));
      } catch {
        ctx.toast(s("copyFailed"));
      }
    } } });
    const node = h("div", { className: "revision-library" },
      h("div", { className: "revision-filters" }, select("deck", s("allDecks"), decks, nameWord), select("category", s("allCategories"), categories, nameWord), lang, search, exportBtn),
      listSlot);
    drawList();
    return node;
  }

  function libraryRow(card) {
    const act = (fn) => () => {
      if (fn().ok) draw();
    };
    return h("li", { className: `revision-row${card.suspended ? " is-paused" : ""}`, dataset: { id: card.id } },
      h("div", { className: "revision-row-text" },
        h("strong", { text: card.front }),
        h("span", { className: "muted", text: card.back.length > 160 ? `${card.back.slice(0, 160)}…` : card.back }),
        h("span", { className: "muted revision-row-meta", text: [nameWord(card.deck), nameWord(card.category), langWord(card.language), labelOf(card)].join(" · ") })),
      h("div", { className: "revision-row-actions" },
        h("button", { className: "btn small", text: s("edit"), on: { click: () => editCard(card) } }),
        h("button", { className: "btn small", text: s("makeDue"), on: { click: act(() => cards.makeDue(card.id)) } }),
        h("button", { className: "btn small", text: card.suspended ? s("resume") : s("pause"), on: { click: act(() => cards.togglePause(card.id)) } }),
        h("button", { className: "btn small danger", text: s("delete"), on: { click: async () => {
          if (await ctx.confirm(s("deleteQuestion"), { title: s("deleteTitle"), okText: s("delete"), cancelText: s("cancel"), danger: true })) act(() => cards.remove(card.id))();
        } } })));
  }

  function proposalsPane() {
    const theme = h("input", { type: "text", className: "revision-theme", attrs: { placeholder: s("theme"), "aria-label": s("theme") } });
    const mode = h("select", { className: "revision-mode" },
      h("option", { value: "pages", text: s("modePages") }), h("option", { value: "theme", text: s("modeTheme") }), h("option", { value: "mixed", text: s("modeMixed") }));
    const slot = h("div", { className: "revision-proposals" });
    const drawProposals = () => {
      clear(slot);
      if (!state.proposals.length) return;
      slot.append(h("ul", { className: "revision-list" }, ...state.proposals.map((card, i) => h("li", { className: "revision-row" },
        h("div", { className: "revision-row-text" }, h("strong", { text: card.front }), h("span", { className: "muted", text: card.back })),
        h("div", { className: "revision-row-actions" },
          h("button", { className: "btn small primary", text: s("approve"), on: { click: () => {
            const result = cards.add([card]);
            if (tellAdded(result)) {
              state.proposals.splice(i, 1);
              drawProposals();
            }
          } } }),
          h("button", { className: "btn small", text: s("skip"), on: { click: () => { state.proposals.splice(i, 1); drawProposals(); } } }))))));
    };
    const run = async () => {
      const pages = await readPages().catch(() => []);
      const seen = storage.readJson(SEEN_KEY, [], { legacy: "", accept: Array.isArray });
      const list = proposeCards(pages, { theme: theme.value, mode: mode.value, existingKeys: new Set(cards.list().map(cardKey)), seenKeys: new Set(seen), say: s });
      state.proposals = list;
      if (!list.length) ctx.toast(s("noProposals"));
      storage.writeJson(SEEN_KEY, [...seen, ...list.map(cardKey)].slice(-MAX_SEEN));
      drawProposals();
    };
    drawProposals();
    return h("div", { className: "revision-proposals-pane" },
      h("div", { className: "revision-filters" }, theme, mode, h("button", { className: "btn primary small revision-propose", text: s("propose"), on: { click: run } })), slot);
  }

  function capturePane() {
    const code = bookmarklet(s);
    return h("div", { className: "revision-capture" },
      h("p", { className: "muted", text: s("captureHelp") }),
      h("div", { className: "revision-filters" },
        h("button", { className: "btn small", text: s("copyBookmarklet"), on: { click: async () => {
          try {
            await ctx.win.navigator.clipboard.writeText(code);
            ctx.toast(s("bookmarkletCopied"));
          } catch {
            ctx.toast(s("copyFailed"));
          }
        } } })));
  }

  function storePane() {
    const slot = h("div", { className: "revision-packs" });
    const search = h("input", { type: "search", className: "revision-pack-search", value: state.packQuery, attrs: { placeholder: s("storeSearch"), "aria-label": s("storeSearch") } });
    const lang = languageSelect("all", true);
    const category = h("select", { className: "revision-pack-category", attrs: { "aria-label": s("category") } },
      h("option", { value: "", text: s("allCategories") }), ...CATEGORIES.map((c) => h("option", { value: c, text: nameWord(c) })));
    const load = async () => {
      clear(slot).append(h("p", { className: "muted", text: s("loading") }));
      const answer = await packs.list({ q: search.value, category: category.value, language: lang.value });
      clear(slot);
      if (answer.error) {
        slot.append(h("p", { className: "revision-empty", text: failure(answer) }));
        return;
      }
      if (!answer.packs.length) {
        slot.append(h("p", { className: "revision-empty", text: s("noPacks") }));
        return;
      }
      slot.append(h("ul", { className: "revision-list" }, ...answer.packs.map((pack) => h("li", { className: "revision-row", dataset: { id: pack.id } },
        h("div", { className: "revision-row-text" }, h("strong", { text: pack.title || pack.id }),
          h("span", { className: "muted", text: [nameWord(pack.category), langWord(pack.language), s("packCards", { n: pack.cardCount }), s("packInstalls", { n: pack.installs })].filter(Boolean).join(" · ") })),
        h("div", { className: "revision-row-actions" }, h("button", { className: "btn small primary revision-install", text: s("install"), on: { click: () => install(pack) } }))))));
    };
    const later = () => {
      state.packQuery = search.value;
      ctx.clearTimeout(searchTimer);
      searchTimer = ctx.setTimeout(load, 350);
    };
    search.addEventListener("input", later);
    lang.addEventListener("change", load);
    category.addEventListener("change", load);
    const publish = h("button", { className: "btn small revision-publish", text: s("publish"), on: { click: async () => {
      const visible = filterCards(cards.list(), state.filters).filter((c) => !c.suspended).slice(0, 200);
      if (!visible.length) return;
      const ok = await ctx.confirm(s("publishQuestion", { n: visible.length }), { title: s("publishTitle"), okText: s("publish"), cancelText: s("cancel") });
      if (!ok) return;
      const answer = await packs.publish(visible, { title: state.filters.deck || "Revision", category: state.filters.category, language: state.filters.language });
      ctx.toast(answer.error ? failure(answer) : s("published"));
    } } });
    load();
    return h("div", { className: "revision-store" }, h("div", { className: "revision-filters" }, search, category, lang, publish), slot);
  }

  async function install(pack) {
    const answer = await packs.install(pack.id);
    if (answer.error) {
      ctx.toast(failure(answer));
      return;
    }
    const incoming = packCards(answer, ctx.now());
    const result = cards.add(incoming);
    if (!result.ok) return;
    ctx.toast(s("imported", { added: result.added, skipped: result.skipped + result.refused }));
    if (result.refused) ctx.toast(s("full", { max: MAX_CARDS.toLocaleString(ctx.CV.currentLang()) }));
  }

  const PANES = { study, library, add: addPane, proposals: proposalsPane, capture: capturePane, store: storePane };

  function draw() {
    if (!root || !root.isConnected) return;
    for (const button of tabBar.children) button.classList.toggle("active", button.dataset.tab === state.tab);
    clear(panel).append(PANES[state.tab]());
  }

  function open(tab) {
    if (TABS.includes(tab)) state.tab = tab;
    cards.load();
    tabBar = h("div", { className: "revision-tabs", attrs: { role: "tablist" } }, ...TABS.map((t) => h("button", {
      className: "btn small revision-tab", dataset: { tab: t }, text: s(TAB_WORDS[t]), attrs: { role: "tab" },
      on: { click: () => { state.tab = t; state.revealed = false; draw(); } },
    })));
    panel = h("div", { className: "revision-panel" });
    root = h("div", { className: "revision-page" }, tabBar, panel);
    ctx.openToolPage(s("title"), s("subtitle"), root, { className: "revision-view", noRoute: true });
    ctx.CV.setAppRoute("/revision");
    draw();
    return root;
  }

  return { open, draw, tellAdded, state };
}
