// The address field: what it shows, what a submit does, and its suggestion list. The list is a
// floating element over the page: it holds the native views hidden while shown and lets them go
// on Escape, on a press outside the field and the list, and when the field loses the focus.
import { h, clear } from "../shell/dom.js";
import * as S from "./state.js";

export function installAddressBar(p) {
  let release = null;
  let seq = 0;
  let timer = null;

  function fillAddress(tab) {
    if (!p.els) return;
    p.els.address.value = tab.type === "url" ? tab.url : tab.type === "search" ? tab.query : S.internalAddress(tab.type);
  }

  function submitAddress(text, { newTab = false } = {}) {
    const what = S.classifyInput(text);
    if (what.kind === "internal") p.openInternal(what.type);
    else if (what.kind === "url") p.openUrl(what.url, { newTab });
    else if (what.kind === "search") p.runSearch(what.query, { newTab });
  }

  const outside = (e) => {
    const { address, suggestions } = p.els;
    if (address.contains(e.target) || suggestions.contains(e.target)) return;
    hideSuggestions();
  };

  function showSuggestions(rows) {
    const ul = p.els.suggestions;
    clear(ul);
    if (!rows.length) return hideSuggestions();
    rows.forEach((row, i) => {
      const li = h("li", { className: `browser-suggestion${i === 0 ? " highlighted" : ""}`, attrs: { role: "option" } },
        h("span", { className: "browser-suggestion-title", text: row.title }),
        h("span", { className: "browser-suggestion-meta", text: row.meta }));
      // A press on a row keeps the focus in the field, so the click that follows is not lost to a blur.
      li.addEventListener("pointerdown", (e) => e.preventDefault());
      li.addEventListener("mousedown", (e) => e.preventDefault());
      li.addEventListener("click", () => {
        hideSuggestions();
        if (row.kind === "url") p.openUrl(row.value);
        else p.runSearch(row.value);
      });
      ul.append(li);
    });
    if (!release) {
      release = p.acquire();
      p.doc.addEventListener("pointerdown", outside, true);
    }
    ul.classList.remove("hidden");
    return undefined;
  }

  function hideSuggestions() {
    seq += 1;
    p.win.clearTimeout(timer);
    if (!p.els) return;
    p.els.suggestions.classList.add("hidden");
    clear(p.els.suggestions);
    p.doc.removeEventListener("pointerdown", outside, true);
    const done = release;
    release = null;
    done?.();
  }

  function suggest(text) {
    const value = String(text ?? "").trim();
    const mine = ++seq;
    p.win.clearTimeout(timer);
    if (!value) return hideSuggestions();
    const memory = p.memory;
    const local = S.localSuggestionRows(value, { visits: memory.visits, searches: memory.searches, tabs: p.tabs.tabs, favourites: p.favourites() }, p.s);
    showSuggestions(S.bestRows(local, value));
    if (value.length < 2) return undefined;
    timer = p.win.setTimeout(async () => {
      let results;
      try {
        results = await p.webSearch(value, 10);
      } catch {
        return;
      }
      // A newer keystroke (or a closed list) makes these results stale.
      if (mine !== seq) return;
      showSuggestions(S.mergeRemoteRows(local, results, value));
    }, 220);
    return undefined;
  }

  function suggestionKeys(e) {
    const { suggestions } = p.els;
    const items = [...suggestions.children];
    if (e.key === "Escape") {
      hideSuggestions();
      return;
    }
    if (!items.length || suggestions.classList.contains("hidden")) return;
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    e.preventDefault();
    const at = items.findIndex((li) => li.classList.contains("highlighted"));
    const next = (at + (e.key === "ArrowDown" ? 1 : -1) + items.length) % items.length;
    items.forEach((li, i) => li.classList.toggle("highlighted", i === next));
  }

  /** Wires the field and its form once the panel is built. */
  function wireAddressBar() {
    const { form, address, suggestions } = p.els;
    form.addEventListener("submit", (e) => {
      e.preventDefault();
      const highlighted = suggestions.querySelector(".highlighted");
      if (highlighted && !suggestions.classList.contains("hidden")) {
        highlighted.click();
        return;
      }
      hideSuggestions();
      submitAddress(address.value, { newTab: false });
    });
    address.addEventListener("input", () => suggest(address.value));
    address.addEventListener("focus", () => {
      if (address.value.trim()) suggest(address.value);
    });
    address.addEventListener("blur", () => hideSuggestions());
    address.addEventListener("keydown", suggestionKeys);
  }

  Object.assign(p, { fillAddress, submitAddress, suggest, hideSuggestions, wireAddressBar, suggestionsOpen: () => Boolean(release) });
}
