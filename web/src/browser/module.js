// The browser panel's own script. The workspace loads it once its first view is drawn (or when the
// panel is first asked for) and builds the panel from it on first use: see ./install.js.
import { createBrowserPanel } from "./panel.js";

window.CV_BROWSER_MODULE ||= { createBrowserPanel };
