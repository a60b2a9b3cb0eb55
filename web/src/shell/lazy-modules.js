// Feature modules loaded on demand, the CV stubs that load them and the loaders on CV.
import { createScriptLoader } from "./loader.js";
import { SHELL_STRINGS } from "./shell-strings.js";

export const MODULES = {
  CV_TOOLS_MODULE: "/corvella-tools.js?v=4",
  CV_REVISION_MODULE: "/corvella-revision.js?v=1",
  CV_CLIPPER_MODULE: "/corvella-clipper.js?v=1",
  CV_TEMPLATES_MODULE: "/corvella-templates.js?v=1",
  CV_TASKS_MODULE: "/corvella-tasks.js?v=1",
  CV_FRIENDS_MODULE: "/corvella-friends.js?v=3",
  CV_STUDIO_MODULE: "/corvella-studio.js?v=1",
  CV_PRODUCTIVITY_SUITE: "/productivity-suite.js?v=17",
  CV_COLLABORATION_PRESENCE: "/collaboration-presence.js?v=3",
  CV_DIDEZI_MODULE: "/corvella-didezi.js?v=1",
  CV_AMBIENT_MODULE: "/corvella-ambient.js?v=5",
  CV_ACTIVITY_TRACKER: "/activity-tracker.js?v=19",
};

export const DESIGN_MODULES = [
  ["CV_DESIGN_PRO", "/design-studio-pro.js?v=6"],
  ["CV_DESIGN_FIGMA_PACK", "/design-studio-figma-pack.js?v=1"],
  ["CV_DESIGN_FIGMA_SUITE", "/design-studio-figma-suite.js?v=1"],
  ["CV_DESIGN_FIGMA_AUDIT", "/design-studio-figma-audit.js?v=1"],
  ["CV_DESIGN_FIGMA_V4", "/design-studio-figma-v4.js?v=1"],
  ["CV_DESIGN_FIGMA_V5", "/design-studio-figma-v5.js?v=1"],
  ["CV_DESIGN_FIGMA_V6", "/design-studio-figma-v6.js?v=1"],
  ["CV_DESIGN_FIGMA_V7", "/design-studio-figma-v7.js?v=1"],
  ["CV_DESIGN_FIGMA_V8", "/design-studio-figma-v8.js?v=1"],
  ["CV_DESIGN_UI_REDESIGN", "/design-studio-ui-redesign.js?v=11"],
  ["CV_DESIGN_PROJECTS", "/design-studio-projects.js?v=2"],
];

/** Loads optional scripts one after the other; one that fails is skipped. → the flags that failed. */
export async function loadOptionalInOrder(loadScriptOnce, list) {
  const failed = [];
  for (const [flag, src] of list) {
    try {
      await loadScriptOnce(flag, src);
    } catch {
      failed.push(flag);
    }
  }
  return failed;
}

/** Stub name → module flag. */
export const STUBS = {
  openTools: "CV_TOOLS_MODULE",
  openToolById: "CV_TOOLS_MODULE",
  openRevision: "CV_REVISION_MODULE",
  importRevisionHash: "CV_REVISION_MODULE",
  openWebClipper: "CV_CLIPPER_MODULE",
  importClipFromHash: "CV_CLIPPER_MODULE",
  openTemplates: "CV_TEMPLATES_MODULE",
  openTemplateSidebar: "CV_TEMPLATES_MODULE",
  insertTemplateIntoCurrent: "CV_TEMPLATES_MODULE",
  importTemplatesFile: "CV_TEMPLATES_MODULE",
  exportTemplatesFile: "CV_TEMPLATES_MODULE",
  openTasks: "CV_TASKS_MODULE",
  openFriends: "CV_FRIENDS_MODULE",
  openDesignStudio: "design",
  openAppStudio: "CV_STUDIO_MODULE",
  openProductivitySuite: "CV_PRODUCTIVITY_SUITE",
  runDideziCommand: "CV_DIDEZI_MODULE",
  startDidezi: "CV_DIDEZI_MODULE",
  openAmbient: "CV_AMBIENT_MODULE",
  setAmbient: "CV_AMBIENT_MODULE",
  openAmbientPicker: "CV_AMBIENT_MODULE",
  ambientOptions: "CV_AMBIENT_MODULE",
  toggleAmbient: "CV_AMBIENT_MODULE",
};

/**
 * Installs one stub per name of `stubs` (name → module flag) on CV. A stub awaits its module and
 * then calls the function the module put in its place; when the module left the stub alone it
 * resolves to nothing.
 */
export function installStubs(CV, load, { onFailure = () => {}, stubs = STUBS } = {}) {
  for (const [name, flag] of Object.entries(stubs)) {
    const stub = async function lazyStub(...args) {
      try {
        await load(flag, name);
      } catch (error) {
        onFailure(name, error);
        return undefined;
      }
      const real = CV[name];
      if (typeof real === "function" && real !== stub) return real(...args);
      return undefined;
    };
    stub.isLazyStub = true;
    CV[name] = stub;
  }
}

/**
 * The lazy loaders on CV: loadScriptOnce, the stubs, loadCollaborationPresence, the activity
 * module's loader and openActivity, openProductivityTab. A module that cannot load is told as a
 * notice (never the engine's blocking alert).
 */
export function installLazyModules(ctx) {
  const { CV, win } = ctx;
  const s = ctx.strings(SHELL_STRINGS);
  const loadScriptOnce = createScriptLoader(win);
  CV.loadScriptOnce = loadScriptOnce;

  const loadModule = async (flag) => {
    if (flag === "design") {
      await loadScriptOnce("CV_STUDIO_MODULE", MODULES.CV_STUDIO_MODULE);
      return loadOptionalInOrder(loadScriptOnce, DESIGN_MODULES);
    }
    return loadScriptOnce(flag, MODULES[flag]);
  };

  installStubs(CV, async (flag, name) => {
    if (name === "openDesignStudio") CV.collapseSidebar(true);
    return loadModule(flag);
  }, {
    onFailure(name, error) {
      if (name === "openDesignStudio") ctx.toast(s("designUnavailable"));
      else if (name === "openAppStudio") ctx.toast(s("appStudioUnavailable"));
      else ctx.toast(error?.message || String(error));
    },
  });

  CV.loadCollaborationPresence = () => loadModule("CV_COLLABORATION_PRESENCE");

  CV.openProductivityTab = function openProductivityTab(tab) {
    win.CV_PENDING_PRODUCTIVITY_TAB = tab;
    return CV.openProductivitySuite(tab);
  };

  CV.loadActivityTracker = function loadActivityTracker() {
    return loadScriptOnce("CV_ACTIVITY_TRACKER", MODULES.CV_ACTIVITY_TRACKER).catch(() => {
      throw new Error(s("activityUnavailable"));
    });
  };

  CV.openActivity = async function openActivity() {
    try {
      await CV.loadActivityTracker();
    } catch (error) {
      ctx.toast(error.message);
      return;
    }
    if (typeof CV.openActivityTracker === "function") CV.openActivityTracker();
  };

  /** The voice assistant's module at idle after start, unless it is switched off. */
  const startVoiceAssistant = () => {
    if (ctx.storage.readText("cvDideziEnabled") === "0") return;
    const run = () => loadScriptOnce("CV_DIDEZI_MODULE", MODULES.CV_DIDEZI_MODULE).catch(() => {});
    if (typeof win.requestIdleCallback === "function") win.requestIdleCallback(run, { timeout: 4200 });
    else ctx.setTimeout(run, 1800);
  };
  return { loadModule, startVoiceAssistant };
}
