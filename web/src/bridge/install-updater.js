// Puts the update check behind CV_DESKTOP.checkForUpdate and starts its schedule.
import { createStrings, normalizeLanguage } from "../shell/i18n.js";
import { createUpdater } from "./updater.js";
import { UPDATE_STRINGS } from "./update-strings.js";

/** The interface language before and after the workspace namespace exists. */
export function bridgeLanguage(win) {
  try {
    if (typeof win.CV?.currentLang === "function") return win.CV.currentLang();
    return normalizeLanguage(win.localStorage.getItem("cvInterfaceLanguage"));
  } catch {
    return "en";
  }
}

/**
 * consoleEntry(entry) records an entry in the workspace console; until that recorder is
 * installed, updater failures are printed as console errors.
 */
export function installUpdater(win, bridge, { consoleEntry = null, autoCheck = true } = {}) {
  const s = createStrings(UPDATE_STRINGS, () => bridgeLanguage(win));
  const report = (entry) => {
    if (typeof consoleEntry === "function") consoleEntry(entry);
    else win.console.error(entry.text);
  };
  const updater = createUpdater({ win, bridge, rawFetch: bridge.rawFetch, s, report });
  bridge.checkForUpdate = () => updater.check();
  if (autoCheck) updater.schedule();
  return updater;
}
