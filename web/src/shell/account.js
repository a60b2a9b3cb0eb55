// The account label of the sidebar and the read-only guest mode.

import { guestNote } from "./breadcrumb.js";

export function installAccount(ctx) {
  const { CV, doc, $ } = ctx;
  CV.refreshAccount = async function refreshAccount() {
    const label = $("accountStatus");
    try {
      const me = await CV.api.me();
      if (me && me.user && label) label.textContent = String(me.user.name || me.user.email || "Account");
      if (me && me.role === "lecteur") {
        document.body.classList.add("reader");
        guestNote(doc);
      }
      return me;
    } catch {
      return null;
    }
  };
}
