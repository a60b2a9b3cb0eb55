// The Revision button's due-count badge and the daily "due today" notice. It reads the stored
// cards at start, before (and without) loading the Revision module, and again when they change.
import { registerFeature } from "../shell/features.js";
import { STRINGS } from "./revision/revision-strings.js";
import { countDue } from "./revision/cards.js";
import { NOTICE_KEY } from "./revision/model.js";
import { LANGUAGE_EVENT } from "../shell/i18n.js";

const BUTTON_ID = "openRevisionSide";
const REFRESH_MS = 60000;

registerFeature({
  name: "revision-badge",
  install(ctx) {
    const s = ctx.strings(STRINGS);

    const refresh = (event) => {
      const given = event?.detail?.due;
      const n = Number.isInteger(given) ? given : countDue(ctx.storage, ctx.now());
      const button = ctx.$(BUTTON_ID);
      if (!button) return n;
      let badge = button.querySelector(".revision-badge");
      if (n > 0) {
        if (!badge) {
          badge = ctx.h("span", { className: "revision-badge" });
          button.append(badge);
        }
        badge.textContent = n > 99 ? "99+" : String(n);
        button.setAttribute("title", s(n === 1 ? "badgeOne" : "badgeMany", { n }));
      } else {
        badge?.remove();
        // The plain title is the frame's own, in the interface language. Only the button: its
        // neighbours carry words drawn since (the account's name).
        ctx.CV.translateDom(button);
      }
      return n;
    };

    const notice = () => {
      const n = refresh();
      const today = ctx.today();
      if (n < 1 || ctx.storage.readText(NOTICE_KEY) === today) return;
      if (ctx.storage.writeText(NOTICE_KEY, today)) ctx.toast(s(n === 1 ? "noticeOne" : "noticeMany", { n }));
    };

    ctx.on("cv:revision-change", refresh);
    ctx.on(LANGUAGE_EVENT, refresh);
    // The notice comes a moment after the first view, also when this module is installed after it.
    const later = () => ctx.setTimeout(notice, 1500);
    if (ctx.doc.documentElement.classList.contains("cv-ready")) later();
    else ctx.on("cv:ready", later);
    ctx.win.addEventListener("storage", (e) => {
      if (e.key === "cvRevisionCards") refresh();
    });
    ctx.setInterval(() => refresh(), REFRESH_MS);
    refresh();
  },
});
