// Starts recording at once, and gives the workspace its inspector: F12 (its one owner here),
// CV_DESKTOP_OPEN_INSPECTOR and "Inspect" in the right-click menu.
import { createStrings } from "../../shell/i18n.js";
import { installRecorder } from "./recorder.js";
import { createInspector, copyText } from "./dock.js";
import { installContextMenu } from "./context-menu.js";
import { INSPECTOR_STRINGS } from "./strings.js";

/** language(): the interface language; filters: { isShellNoise, isShellIpcRequest } of the bridge. */
export function installWorkspaceInspector(win, { language = () => "en", isShellNoise, isShellIpcRequest } = {}) {
  const recorder = installRecorder(win, { isShellNoise, isShellIpcRequest });
  const s = createStrings(INSPECTOR_STRINGS, language);
  let storage = null;
  try {
    storage = win.localStorage;
  } catch {
    storage = null;
  }
  const inspector = createInspector({ win, recorder, s, storage: storage || { getItem: () => null, setItem: () => {} } });
  const doc = win.document;
  const startElement = () => doc.querySelector("main") || doc.body || doc.documentElement;

  win.CV_DESKTOP_OPEN_INSPECTOR = () => inspector.open(startElement());

  const locked = () => {
    try {
      return Boolean(win.CV?.isLocked?.());
    } catch {
      return false;
    }
  };
  win.addEventListener("keydown", (e) => {
    if (e.key === "F12") {
      e.preventDefault();
      // Nothing behind the screen lock opens.
      if (!locked() || inspector.isOpen()) inspector.toggle();
      return;
    }
    if (e.key === "Escape" && inspector.isOpen() && !inspector.state.active && !e.defaultPrevented) inspector.close();
  });
  win.addEventListener("corvella:activity-frame-ready", () => inspector.picker.rebind());

  const menu = installContextMenu({ win, s, copyText: (text) => copyText(win, text), inspect: (el) => inspector.open(el) });
  return { recorder, inspector, menu };
}
