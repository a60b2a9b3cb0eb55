// The information page's "Check for updates" button: runs the bridge's check and says how it went.
import { UPDATE_STRINGS } from "../../bridge/update-strings.js";

export const CHECK_LABEL_MS = 1800;

export function updateCheckButton(ctx) {
  const s = ctx.strings(UPDATE_STRINGS);
  const button = ctx.h("button", { className: "btn update-check-btn", type: "button", text: s("checkButton") });
  button.addEventListener("click", async () => {
    if (button.disabled) return;
    button.disabled = true;
    button.textContent = s("checking");
    let outcome = "failed";
    try {
      outcome = await ctx.win.CV_DESKTOP.checkForUpdate();
    } catch {
      outcome = "failed";
    }
    button.textContent = s(outcome === "newer" || outcome === "current" ? "checkComplete" : "checkFailed");
    ctx.setTimeout(() => {
      button.textContent = s("checkButton");
      button.disabled = false;
    }, CHECK_LABEL_MS);
  });
  return button;
}
