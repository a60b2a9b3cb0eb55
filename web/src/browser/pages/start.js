// The start page of a new tab, and the stand-in of internal pages not yet built.
import { h, clear } from "../../shell/dom.js";
import * as S from "../state.js";

export function installStartPage(p) {
  const { s } = p;
  function showStart() {
    p.setMode("page");
    p.setStatus(s("ready"));
    clear(p.els.stage);
    const favs = p.favourites();
    p.els.stage.append(h("div", { className: "browser-page browser-start" },
      h("h2", { text: S.NEW_TAB_TITLE }),
      h("p", { className: "muted", text: s("startHint") }),
      favs.length ? h("div", { className: "browser-favs" }, ...favs.slice(0, 24).map((f) => h("button", {
        className: "browser-fav", type: "button", text: f.title || S.hostOf(f.url) || f.url, title: f.url,
        on: { click: () => p.openUrl(f.url) },
      }))) : null));
  }

  function renderStandIn(type) {
    p.els.stage.append(h("div", { className: "browser-page" },
      h("h2", { text: S.INTERNAL_TITLES[type] }),
      h("p", { className: "muted", text: s("pageNotYet") })));
  }
  Object.assign(p, { showStart, renderStandIn });
}
