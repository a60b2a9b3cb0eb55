// The workspace entry that runs after the core, the store and the editor: it only wires the
// shell's modules and the feature modules, each handed the same context object.
import { PIN_PREFIX } from "../shell/config.js";
import { createRouter } from "../shell/router.js";
import { createContext } from "../shell/context.js";
import { installFeatures } from "../shell/features.js";
import { installLazyModules } from "../shell/lazy-modules.js";
import { installToolPage } from "../shell/tool-page.js";
import { installViewRoutes } from "../shell/views.js";
import { installAbsentFeatures, setVendorReachable } from "../shell/absent-features.js";
import { installLook } from "../shell/theme.js";
import { installPinLock } from "../shell/pin.js";
import { installSidebar } from "../shell/sidebar.js";
import { installButtonLayout } from "../shell/layout.js";
import { installShortcuts } from "../shell/shortcuts.js";
import { installReminders } from "../shell/reminders.js";
import { installChrome } from "../shell/chrome.js";
import { installOutsideContent } from "../shell/outside-content.js";
import { installStartup } from "../shell/startup.js";
import { installLanguageRedraw } from "../shell/language.js";
import { installLaterFeatures } from "../shell/later-features.js";
import { installBrowserPanel } from "../browser/install.js";
// Feature modules the first view needs: one line each. The others are in ../entry/features.js.
import "../features/ambient.js";
import "../features/vault.js";

const CV = window.CV;
CV.routes = createRouter(window);
// Modules loaded on demand (separate scripts) reach the same context through CV.context.
const ctx = (CV.context = createContext(window, CV));

const { startVoiceAssistant } = installLazyModules(ctx);
installToolPage(ctx);
installViewRoutes(ctx);
const absent = installAbsentFeatures(ctx);
// Routes the later features set are guarded like the first view's (see guardRoutes below).
const later = installLaterFeatures(ctx, { afterInstall: () => absent.guardRoutes() });
installLook(ctx);
installPinLock(ctx, { prefix: PIN_PREFIX });
installSidebar(ctx);
installButtonLayout(ctx);
installBrowserPanel(ctx.win);
installShortcuts(ctx);
installOutsideContent(ctx);
installLanguageRedraw(ctx);
const startup = installStartup(ctx);

function onReady() {
  installChrome(ctx);
  if (ctx.storage.readText("cvActivityTrackerEnabled") === "1") CV.loadActivityTracker().catch(() => {});
  startVoiceAssistant();
  CV.applyButtonLayout();
  CV.applyAbsentFeatures();
  // The vendor's features (marketplace, account) are offered only when its service answers.
  CV.api.marketplaceApps().then((body) => {
    setVendorReachable(Array.isArray(body) || Array.isArray(body?.apps));
    CV.applyAbsentFeatures();
  }, () => {});
  installReminders(ctx);
}

installFeatures(ctx);
absent.guardRoutes();
// The later features' script, once the first view is up.
ctx.on("cv:ready", () => {
  later.load().catch(() => {});
});
if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", onReady);
else onReady();
startup();
