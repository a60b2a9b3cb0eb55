// The declared surface of window.CV: every member, its type and the module that owns it.
// A module adds a member only after listing it here; a test checks that the loaded workspace
// has exactly these members. Members that must exist are called plainly (CV.openHome()), never
// as CV.openHome(): a rename then fails in the tests instead of doing nothing.

/**
 * @typedef {object} CVSurface
 * @property {Function} browserPanel - browser/panel.js
 * @property {Function} captureNativeBrowserPage - browser/panel.js
 * @property {Function} flushNativeBrowserActivity - browser/panel.js
 * @property {Function} hideNativeViews - browser/panel.js
 * @property {Function} openBrowser - browser/panel.js
 * @property {Function} closeCapture - editor/editor.js
 * @property {Function} closePalette - editor/editor.js
 * @property {Function} openAI - editor/editor.js
 * @property {Function} openCapture - editor/editor.js
 * @property {Function} openGraph - editor/editor.js
 * @property {Function} openHome - editor/editor.js
 * @property {Function} openPalette - editor/editor.js
 * @property {Function} openStats - editor/editor.js
 * @property {Function} openTrash - editor/editor.js
 * @property {Function} redoBlockEdit - editor/editor.js
 * @property {Function} renderBlocks - editor/editor.js
 * @property {Function} renderHome - editor/editor.js
 * @property {Function} saveCapture - editor/editor.js
 * @property {Function} undoBlockEdit - editor/editor.js
 * @property {Function} openPageMenu - editor/page-menu.js
 * @property {Function} openTreeMenu - editor/page-menu.js
 * @property {Function} openVersions - editor/page-menu.js
 * @property {Function} renderSelection - editor/page-menu.js
 * @property {Function} applyButtonLayout - extras/extras.js
 * @property {Function} applyTheme - extras/extras.js
 * @property {Function} clearPin - extras/extras.js
 * @property {Function} collapseSidebar - extras/extras.js
 * @property {object} context - extras/extras.js
 * @property {Function} createBlankPage - extras/extras.js
 * @property {Function} cycleTheme - extras/extras.js
 * @property {Function} loadActivityTracker - extras/extras.js
 * @property {Function} loadCollaborationPresence - extras/extras.js
 * @property {Function} loadScriptOnce - extras/extras.js
 * @property {Function} openActivity - extras/extras.js
 * @property {Function} openAppRoute - extras/extras.js
 * @property {Function} openHabits - extras/extras.js
 * @property {Function} openImportHub - extras/extras.js
 * @property {Function} openInfo - extras/extras.js
 * @property {Function} openInfoCards - extras/extras.js
 * @property {Function} openLayoutEditor - extras/extras.js
 * @property {Function} openMarketplace - extras/extras.js
 * @property {Function} openProductivityTab - extras/extras.js
 * @property {Function} openSettings - extras/extras.js
 * @property {Function} openToolPage - extras/extras.js
 * @property {Function} openWorkspaces - extras/extras.js
 * @property {object} routes - extras/extras.js
 * @property {Function} setPin - extras/extras.js
 * @property {Function} startPinLock - extras/extras.js
 * @property {Function} exportTemplatesFile - extras/modules.js
 * @property {Function} importClipFromHash - extras/modules.js
 * @property {Function} importRevisionHash - extras/modules.js
 * @property {Function} importTemplatesFile - extras/modules.js
 * @property {Function} insertTemplateIntoCurrent - extras/modules.js
 * @property {Function} openAmbient - extras/modules.js
 * @property {Function} openAmbientPicker - extras/modules.js
 * @property {Function} openAppStudio - extras/modules.js
 * @property {Function} openDesignStudio - extras/modules.js
 * @property {Function} openFriends - extras/modules.js
 * @property {Function} openProductivitySuite - extras/modules.js
 * @property {Function} openRevision - extras/modules.js
 * @property {Function} openTasks - extras/modules.js
 * @property {Function} openTemplates - extras/modules.js
 * @property {Function} openTemplateSidebar - extras/modules.js
 * @property {Function} openToolById - extras/modules.js
 * @property {Function} openTools - extras/modules.js
 * @property {Function} openWebClipper - extras/modules.js
 * @property {Function} runDideziCommand - extras/modules.js
 * @property {Function} setAmbient - extras/modules.js
 * @property {Function} startDidezi - extras/modules.js
 * @property {Function} $ - shell/core.js
 * @property {object} api - shell/core.js
 * @property {Function} applyLanguage - shell/core.js
 * @property {Function} applyPageWidth - shell/core.js
 * @property {Function} clear - shell/core.js
 * @property {Function} clearEditor - shell/core.js
 * @property {Function} closeTab - shell/core.js
 * @property {Function} currentLang - shell/core.js
 * @property {Function} deletePage - shell/core.js
 * @property {Function} escapeHtml - shell/core.js
 * @property {Function} formatInline - shell/core.js
 * @property {Function} h - shell/core.js
 * @property {Function} hiddenPageHash - shell/core.js
 * @property {Function} hidePage - shell/core.js
 * @property {Function} holdOverlay - shell/core.js
 * @property {object} icons - shell/core.js
 * @property {Function} leaveCurrent - shell/core.js
 * @property {Function} loadTree - shell/core.js
 * @property {Function} localDate - shell/core.js
 * @property {Function} navTab - shell/core.js
 * @property {Function} openPage - shell/core.js
 * @property {Function} overlayCount - shell/core.js
 * @property {Array} PAGE_COLORS - shell/core.js
 * @property {Array} pageMenuExtras - shell/core.js
 * @property {Function} pageRoute - shell/core.js
 * @property {Function} patchPage - shell/core.js
 * @property {Function} readJson - shell/core.js
 * @property {Function} recordAction - shell/core.js
 * @property {Function} refreshAccount - shell/core.js
 * @property {Function} refreshTreeItem - shell/core.js
 * @property {Function} renderBreadcrumb - shell/core.js
 * @property {Function} renderTabs - shell/core.js
 * @property {Function} renderTree - shell/core.js
 * @property {Function} safeBlocks - shell/core.js
 * @property {Function} safeHttpUrl - shell/core.js
 * @property {Function} sanitizeHtml - shell/core.js
 * @property {Function} saveNow - shell/core.js
 * @property {Function} scheduleSave - shell/core.js
 * @property {Function} setAppRoute - shell/core.js
 * @property {Function} setBreadcrumb - shell/core.js
 * @property {Array} settingsExtras - shell/core.js
 * @property {Function} showView - shell/core.js
 * @property {object} state - shell/core.js
 * @property {Array} STATUSES - shell/core.js
 * @property {object} storage - shell/core.js
 * @property {Function} strings - shell/core.js
 * @property {Function} t - shell/core.js
 * @property {Function} textToBlockHtml - shell/core.js
 * @property {Function} today - shell/core.js
 * @property {Function} toggleTheme - shell/core.js
 * @property {Function} translateDom - shell/core.js
 * @property {Array} UI_LANGUAGES - shell/core.js
 * @property {Function} undoAction - shell/core.js
 * @property {Function} unlockHiddenPage - shell/core.js
 * @property {Function} writeJson - shell/core.js
 * @property {Function} closeModal - shell/dialogs.js
 * @property {Function} confirmPanel - shell/dialogs.js
 * @property {Function} modalPrompt - shell/dialogs.js
 * @property {Function} showModal - shell/dialogs.js
 * @property {Function} toast - shell/dialogs.js
 * @property {object} localStore - store/adapter.js
 * @property {Function} migrateSections - store/adapter.js
 * @property {object} pageModel - store/adapter.js
 *
 * Provided by feature modules when they are loaded (absent until then; check before calling):
 * @property {Function} [runBrowserSearch] - the AI search: runs a search in the browser panel (query, { tab, stage })
 * @property {Function} [browserWebSearch] - the AI search: web results for address suggestions (query, count) → [{ url, title }]
 * @property {Function} [summarizeBrowserPage] - the AI search: summarises the active web tab (tab)
 * @property {Function} [saveBrowserPage] - page capture: saves the active web tab as a page (tab)
 * @property {object} [activityTracker] - the activity module: { ingest(records) }
 * @property {Function} [openActivityTracker] - the activity module: opens its view
 * @property {Function} [exportMarkdown] - page export: exports the open page as Markdown
 * @property {Function} [openEncryptedPage] - encrypted pages: opens an encrypted page record
 * @property {Function} [encryptContent] - encrypted pages: (blocks) → encrypted content of the open page
 */

/** Member → owning module. */
export const SURFACE = {
  // browser/panel.js
  browserPanel: "browser/panel.js",
  captureNativeBrowserPage: "browser/panel.js",
  flushNativeBrowserActivity: "browser/panel.js",
  hideNativeViews: "browser/panel.js",
  openBrowser: "browser/panel.js",
  // editor/editor.js
  closeCapture: "editor/editor.js",
  closePalette: "editor/editor.js",
  openAI: "editor/editor.js",
  openCapture: "editor/editor.js",
  openGraph: "editor/editor.js",
  openHome: "editor/editor.js",
  openPalette: "editor/editor.js",
  openStats: "editor/editor.js",
  openTrash: "editor/editor.js",
  redoBlockEdit: "editor/editor.js",
  renderBlocks: "editor/editor.js",
  renderHome: "editor/editor.js",
  saveCapture: "editor/editor.js",
  undoBlockEdit: "editor/editor.js",
  // editor/page-menu.js
  openPageMenu: "editor/page-menu.js",
  openTreeMenu: "editor/page-menu.js",
  openVersions: "editor/page-menu.js",
  renderSelection: "editor/page-menu.js",
  // extras/extras.js
  applyButtonLayout: "extras/extras.js",
  applyTheme: "extras/extras.js",
  clearPin: "extras/extras.js",
  collapseSidebar: "extras/extras.js",
  context: "extras/extras.js",
  createBlankPage: "extras/extras.js",
  cycleTheme: "extras/extras.js",
  loadActivityTracker: "extras/extras.js",
  loadCollaborationPresence: "extras/extras.js",
  loadScriptOnce: "extras/extras.js",
  openActivity: "extras/extras.js",
  openAppRoute: "extras/extras.js",
  openHabits: "extras/extras.js",
  openImportHub: "extras/extras.js",
  openInfo: "extras/extras.js",
  openInfoCards: "extras/extras.js",
  openLayoutEditor: "extras/extras.js",
  openMarketplace: "extras/extras.js",
  openProductivityTab: "extras/extras.js",
  openSettings: "extras/extras.js",
  openToolPage: "extras/extras.js",
  openWorkspaces: "extras/extras.js",
  routes: "extras/extras.js",
  setPin: "extras/extras.js",
  startPinLock: "extras/extras.js",
  // extras/modules.js
  exportTemplatesFile: "extras/modules.js",
  importClipFromHash: "extras/modules.js",
  importRevisionHash: "extras/modules.js",
  importTemplatesFile: "extras/modules.js",
  insertTemplateIntoCurrent: "extras/modules.js",
  openAmbient: "extras/modules.js",
  openAmbientPicker: "extras/modules.js",
  openAppStudio: "extras/modules.js",
  openDesignStudio: "extras/modules.js",
  openFriends: "extras/modules.js",
  openProductivitySuite: "extras/modules.js",
  openRevision: "extras/modules.js",
  openTasks: "extras/modules.js",
  openTemplates: "extras/modules.js",
  openTemplateSidebar: "extras/modules.js",
  openToolById: "extras/modules.js",
  openTools: "extras/modules.js",
  openWebClipper: "extras/modules.js",
  runDideziCommand: "extras/modules.js",
  setAmbient: "extras/modules.js",
  startDidezi: "extras/modules.js",
  // shell/core.js
  $: "shell/core.js",
  api: "shell/core.js",
  applyLanguage: "shell/core.js",
  applyPageWidth: "shell/core.js",
  clear: "shell/core.js",
  clearEditor: "shell/core.js",
  closeTab: "shell/core.js",
  currentLang: "shell/core.js",
  deletePage: "shell/core.js",
  escapeHtml: "shell/core.js",
  formatInline: "shell/core.js",
  h: "shell/core.js",
  hiddenPageHash: "shell/core.js",
  hidePage: "shell/core.js",
  holdOverlay: "shell/core.js",
  icons: "shell/core.js",
  leaveCurrent: "shell/core.js",
  loadTree: "shell/core.js",
  localDate: "shell/core.js",
  navTab: "shell/core.js",
  openPage: "shell/core.js",
  overlayCount: "shell/core.js",
  PAGE_COLORS: "shell/core.js",
  pageMenuExtras: "shell/core.js",
  pageRoute: "shell/core.js",
  patchPage: "shell/core.js",
  readJson: "shell/core.js",
  recordAction: "shell/core.js",
  refreshAccount: "shell/core.js",
  refreshTreeItem: "shell/core.js",
  renderBreadcrumb: "shell/core.js",
  renderTabs: "shell/core.js",
  renderTree: "shell/core.js",
  safeBlocks: "shell/core.js",
  safeHttpUrl: "shell/core.js",
  sanitizeHtml: "shell/core.js",
  saveNow: "shell/core.js",
  scheduleSave: "shell/core.js",
  setAppRoute: "shell/core.js",
  setBreadcrumb: "shell/core.js",
  settingsExtras: "shell/core.js",
  showView: "shell/core.js",
  state: "shell/core.js",
  STATUSES: "shell/core.js",
  storage: "shell/core.js",
  strings: "shell/core.js",
  t: "shell/core.js",
  textToBlockHtml: "shell/core.js",
  today: "shell/core.js",
  toggleTheme: "shell/core.js",
  translateDom: "shell/core.js",
  UI_LANGUAGES: "shell/core.js",
  undoAction: "shell/core.js",
  unlockHiddenPage: "shell/core.js",
  writeJson: "shell/core.js",
  // shell/dialogs.js
  closeModal: "shell/dialogs.js",
  confirmPanel: "shell/dialogs.js",
  modalPrompt: "shell/dialogs.js",
  showModal: "shell/dialogs.js",
  toast: "shell/dialogs.js",
  // store/adapter.js
  localStore: "store/adapter.js",
  migrateSections: "store/adapter.js",
  pageModel: "store/adapter.js",
};

/** Members a feature module provides when it is present: member → provider. */
export const OPTIONAL_MEMBERS = {
  runBrowserSearch: "the AI search",
  browserWebSearch: "the AI search",
  summarizeBrowserPage: "the AI search",
  saveBrowserPage: "page capture",
  activityTracker: "the activity module",
  openActivityTracker: "the activity module",
  exportMarkdown: "page export",
  openEncryptedPage: "encrypted pages",
  encryptContent: "encrypted pages",
};

/** Members missing from `CV`, and members present but not declared. */
export function checkSurface(CV) {
  const declared = new Set([...Object.keys(SURFACE), ...Object.keys(OPTIONAL_MEMBERS)]);
  return {
    missing: Object.keys(SURFACE).filter((name) => !(name in CV)),
    undeclared: Object.keys(CV).filter((name) => !declared.has(name)),
  };
}
