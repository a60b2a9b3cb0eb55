// Feature modules loaded on demand, and the CV stubs that load them.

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
};

/**
 * Installs one stub per name on CV. A stub awaits its module and then calls the function the
 * module put in its place; when the module left the stub alone it resolves to nothing.
 */
export function installStubs(CV, load, { onFailure = () => {} } = {}) {
  for (const [name, flag] of Object.entries(STUBS)) {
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
