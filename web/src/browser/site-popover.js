// The site-information popover: connection facts, the shield of the tab and the site's permissions.
import { h, clear } from "../shell/dom.js";
import * as I from "./siteinfo.js";
import { openFloating } from "./overlay.js";

export function installSitePopover(p) {
  function openSiteInfo() {
    const tab = p.tabs.active();
    const facts = tab.type === "url" ? I.urlFacts(tab.url, { isPrivate: tab.private, load: p.loadState.get(tab.id), s: p.s }) : null;
    if (!facts) {
      p.setStatus(p.s("noWebTabInfo"));
      return null;
    }
    const anchor = p.els.siteInfo;
    return openFloating({
      win: p.win,
      acquire: p.acquire,
      anchor,
      className: "browser-site-pop",
      build: (el, close) => {
        el.append(h("header", { className: "site-head" },
          h("div", {}, h("strong", { text: facts.connection }), h("div", { className: "muted site-host", text: facts.header })),
          h("button", { className: "icon-btn", type: "button", text: "×", title: p.s("close"), attrs: { "aria-label": p.s("close") }, on: { click: close } })));
        el.append(h("dl", { className: "site-facts" }, ...facts.facts.flatMap(([k, v]) => [h("dt", { text: k }), h("dd", { text: v })])));
        // Shield
        const modeSelect = h("div", { className: "site-shield-modes", attrs: { role: "radiogroup", "aria-label": "Vantrel Shield" } });
        const count = h("div", { className: "site-shield-count", text: I.blockedText(0, p.s) });
        const chips = h("div", { className: "site-shield-chips" });
        const listStatus = h("div", { className: "site-list-status muted", text: p.s("shieldListActive") });
        const refresh = h("button", { className: "btn small", type: "button", text: p.s("refreshLists") });
        let shown = tab.shieldMode;
        const showStatus = (status) => {
          shown = status?.mode || shown;
          for (const b of modeSelect.children) b.classList.toggle("on", b.dataset.mode === shown);
          count.textContent = I.blockedText(status?.blocked, p.s);
          clear(chips);
          for (const hostName of (Array.isArray(status?.recent) ? status.recent : []).slice(0, 8)) chips.append(h("span", { className: "chip", text: String(hostName) }));
        };
        for (const [value, key] of I.SHIELD_MODES) {
          modeSelect.append(h("button", { className: `btn small${value === shown ? " on" : ""}`, type: "button", text: p.s(key), dataset: { mode: value }, attrs: { role: "radio" }, on: { click: () => changeMode(value) } }));
        }
        const changeMode = async (value) => {
          // Stored first, so it survives a restart and is re-applied when the view is created again.
          p.patchTab(tab.id, { shieldMode: value });
          if (!p.isDesktop) return showStatus({ mode: value, blocked: 0, recent: [] });
          try {
            showStatus(await p.native("browser_set_shield_mode", { tabId: tab.id, mode: value }));
          } catch (error) {
            for (const b of modeSelect.children) b.classList.toggle("on", b.dataset.mode === shown);
            if (!p.unknownCommand(error)) p.setStatus(I.errorText(error));
          }
        };
        refresh.addEventListener("click", async () => {
          refresh.disabled = true;
          listStatus.textContent = p.s("listDownloading");
          try {
            const result = await p.native("browser_update_shield_list");
            listStatus.textContent = p.s("listUpdated", { n: (Number(result?.domains) || 0).toLocaleString(p.CV.currentLang()) });
          } catch (error) {
            listStatus.textContent = I.errorText(error) || p.s("listFailed");
          }
          refresh.disabled = false;
        });
        el.append(h("section", { className: "site-shield" }, h("h4", { text: "Vantrel Shield" }), modeSelect, count, chips, h("div", { className: "site-list" }, refresh, listStatus)));
        // Permissions
        const perms = I.permissionsFor(p.storage, facts.host);
        const boxes = I.PERMISSION_LABELS.map(([key, labelKey]) => {
          const input = h("input", { type: "checkbox", checked: perms[key], dataset: { permission: key } });
          input.addEventListener("change", () => {
            const record = I.setPermission(p.storage, facts.host, key, input.checked);
            if (p.isDesktop) p.native("browser_apply_site_permissions", { tabId: tab.id, permissions: record }).catch(() => {});
          });
          return h("label", { className: "site-permission" }, input, h("span", { text: p.s(labelKey) }));
        });
        el.append(h("section", { className: "site-permissions" }, h("h4", { text: p.s("sitePermissions") }), ...boxes));
        el.append(h("p", { className: "site-advice muted", text: facts.advice }));
        el.append(h("button", { className: "btn", type: "button", text: p.s("privacySettings"), on: { click: () => { close(); p.openInternal("settings"); } } }));
        if (p.isDesktop) {
          p.native("browser_shield_list_status").then((status) => { listStatus.textContent = I.listStatusText(status, p.CV.currentLang(), p.s); }, () => {});
          p.native("browser_shield_status", { tabId: tab.id }).then(showStatus, () => {});
        }
      },
      place: (el) => {
        const pos = I.popoverPosition(anchor.getBoundingClientRect(), { width: el.offsetWidth, height: el.offsetHeight }, { width: p.win.innerWidth, height: p.win.innerHeight });
        el.style.left = `${pos.left}px`;
        el.style.top = `${pos.top}px`;
      },
    });
  }

  Object.assign(p, { openSiteInfo });
}
