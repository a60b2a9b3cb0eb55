// The account label of the sidebar and the read-only guest mode.

import { SHELL_STRINGS } from "./shell-strings.js";

export function installAccount(ctx) {
  const { CV, $ } = ctx;
  const s = ctx.strings(SHELL_STRINGS);
  CV.refreshAccount = async function refreshAccount() {
    const label = $("accountStatus");
    try {
      const me = await CV.api.me();
      if (me && me.user && label) label.textContent = String(me.user.name || me.user.email || s("account"));
      if (me && me.role === "lecteur") {
        document.body.classList.add("reader");
        CV.guestNote();
      }
      return me;
    } catch {
      return null;
    }
  };
}
