// The browser's settings page ("vantrel://settings"): tab layout and hibernation.
import { h } from "../../shell/dom.js";
import * as S from "../state.js";

export function installSettingsPage(p) {
  const { s } = p;
  function renderSettings() {
    const settings = S.panelSettings(p.storage);
    const write = (patch) => {
      const raw = p.json.readJson(S.KEYS.homepage, {}, { legacy: "" });
      p.json.writeJson(S.KEYS.homepage, { ...(raw && typeof raw === "object" ? raw : {}), ...patch });
      p.applyLayout();
      p.placement.sync();
    };
    const check = (label, checked, fn) => {
      const input = h("input", { type: "checkbox", checked });
      input.addEventListener("change", () => fn(input.checked));
      return h("label", { className: "setting" }, input, h("span", { text: label }));
    };
    const minutes = h("input", { type: "number", min: "5", max: "120", value: String(settings.autoHibernateMinutes) });
    minutes.addEventListener("change", () => write({ autoHibernateMinutes: Math.min(120, Math.max(5, Number(minutes.value) || 20)) }));
    p.els.stage.append(h("div", { className: "browser-page browser-settings" },
      h("h2", { text: s("settingsTitle") }),
      check(s("verticalTabs"), settings.tabsLayout === "vertical", (on) => write({ tabsLayout: on ? "vertical" : "horizontal" })),
      check(s("autoHibernate"), settings.autoHibernate, (on) => write({ autoHibernate: on })),
      h("label", { className: "setting" }, h("span", { text: s("hibernateMinutes") }), minutes)));
  }
  Object.assign(p, { renderSettings });
}
