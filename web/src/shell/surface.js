// The declared surface of window.CV: every member, its type and the module that owns it.
// A module adds a member only after listing it here; a test checks that the loaded workspace
// has exactly these members. Members that must exist are called plainly (CV.openHome()), never
// as CV.openHome?.(): a rename then fails in the tests instead of doing nothing.

/**
 * @typedef {object} CVSurface
 * @property {Function} clear - shell/core.js
 * @property {Function} applyAbsentFeatures - shell/absent-features.js
 * @property {Function} openAbsentFeature - shell/absent-features.js
 * @property {Function} guestNote - shell/breadcrumb.js
 * @property {Function} setOffline - shell/breadcrumb.js
 * @property {Function} h - shell/core.js
 * @property {Function} browserPanel - browser/install.js
 * @property {Function} captureNativeBrowserPage - browser/install.js
 * @property {Function} flushNativeBrowserActivity - browser/install.js
 * @property {Function} hideNativeViews - browser/install.js
 * @property {Function} openBrowser - browser/install.js
 * @property {Function} runBrowserSearch - browser/install.js: runs a search in the browser panel (query, { fromTab, keepPage, type })
 * @property {Function} browserWebSearch - browser/install.js: web results for address suggestions (query, count) → [{ url, title, … }]
 * @property {Function} summarizeBrowserPage - browser/install.js: summarises a web tab (tab)
 * @property {Function} saveBrowserPage - browser/install.js: saves a web tab as a workspace page (tab)
 * @property {Function} openBrowserAiSettings - browser/install.js: the AI settings dialog of the browser
 * @property {Function} closeCapture - editor/editor.js
 * @property {Function} exportHtml - editor/page-export.js
 * @property {Function} focusBlock - editor/block-editor.js
 * @property {Function} openInlineAsk - editor/ask-ai.js
 * @property {Function} openQuickAICommand - editor/ask-ai.js
 * @property {Function} openAI - editor/editor.js
 * @property {Function} openCapture - editor/editor.js
 * @property {Function} openGraph - editor/editor.js
 * @property {Function} openHome - editor/editor.js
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
 * @property {object} context - extras/extras.js
 * @property {object} routes - extras/extras.js
 * @property {Function} openImportHub - features/import.js
 * @property {Function} openNotionImport - features/notion.js
 * @property {Function} openSettings - features/settings-page.js
 * @property {Function} openHabits - features/simple-views.js
 * @property {Function} openInfo - features/simple-views.js
 * @property {Function} openInfoCards - features/simple-views.js
 * @property {Function} closePalette - features/palette/palette.js
 * @property {Function} openPalette - features/palette/palette.js
 * @property {Function} openMarketplace - features/simple-views.js
 * @property {Function} openWorkspaces - features/simple-views.js
 * @property {Function} openPomodoro - features/timer.js
 * @property {Function} vaultUnlocked - features/vault.js: true while a master key is held
 * @property {Function} decryptBlocks - features/vault.js: (page record) → Promise<blocks | null>; null when locked or unreadable, never throws
 * @property {Function} openEncryptedPage - features/vault.js: (page record) → Promise<blocks | null>: asks for the key when needed; null leaves the page unopened
 * @property {Function} encryptContent - features/vault.js: (blocks, page) → Promise<stored content | null>: null (no key given) means nothing is saved
 * @property {Function} ensureKey - features/vault.js: → Promise<keyring | null>: the held master key, or asks for the master password
 * @property {Function} deriveKey - features/vault.js: (password, { salt, iter }) → keyring
 * @property {Function} encrypt - features/vault.js: (text, keyring?) → Promise<payload JSON text>
 * @property {Function} decrypt - features/vault.js: (payload, keyring?) → Promise<text>; throws on a wrong key or damaged data
 * @property {Function} touchLock - features/vault.js: restarts the inactivity lock
 * @property {Function} lockVault - features/vault.js: drops the master key now
 * @property {Function} secretEl - features/vault.js: renderer of password blocks
 * @property {Function} credEl - features/vault.js: renderer of credential blocks
 * @property {Function} openPasswordGenerator - features/vault.js: the password generator dialog
 * @property {Function} privacyGuardScan - features/vault.js: (page, blocks?) → privacy findings
 * @property {Function} privacyGuardBeforeShare - features/vault.js: (page, { blocks }, action label) → Promise<boolean>: true to go on
 * @property {Function} openEncryptedBackup - features/vault.js: the encrypted backup view
 * @property {Function} createEncryptedBackup - features/vault.js: asks a password and downloads an encrypted backup
 * @property {Function} restoreEncryptedBackup - features/vault.js: (backup file text) → Promise<pages restored>
 * @property {Function} changeMasterPassword - features/vault.js: re-encrypts everything under a new master password
 * @property {Function} refreshAccount - shell/account.js
 * @property {Function} deletePage - shell/actions.js
 * @property {Function} recordAction - shell/actions.js
 * @property {Function} undoAction - shell/actions.js
 * @property {Function} renderBreadcrumb - shell/breadcrumb.js
 * @property {Function} setBreadcrumb - shell/breadcrumb.js
 * @property {Function} $ - shell/core.js
 * @property {object} api - shell/core.js
 * @property {Function} applyLanguage - shell/core.js
 * @property {Function} switchLanguage - shell/core.js
 * @property {Function} applyPageWidth - shell/core.js
 * @property {Function} clearEditor - shell/core.js
 * @property {Function} createBlankPage - shell/core.js
 * @property {Function} currentLang - shell/core.js
 * @property {Function} escapeHtml - shell/core.js
 * @property {Function} formatInline - shell/core.js
 * @property {Function} holdOverlay - shell/core.js
 * @property {object} icons - shell/core.js
 * @property {Function} leaveCurrent - shell/core.js
 * @property {Function} localDate - shell/core.js
 * @property {Function} openPage - shell/core.js
 * @property {Function} overlayCount - shell/core.js
 * @property {Array} PAGE_COLORS - shell/core.js
 * @property {Array} pageMenuExtras - shell/core.js
 * @property {Function} pageRoute - shell/core.js
 * @property {Function} patchPage - shell/core.js
 * @property {Function} readJson - shell/core.js
 * @property {Function} safeBlocks - shell/core.js
 * @property {Function} safeHttpUrl - shell/core.js
 * @property {Function} sanitizeHtml - shell/core.js
 * @property {Function} saveNow - shell/core.js
 * @property {Function} scheduleSave - shell/core.js
 * @property {Function} setAppRoute - shell/core.js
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
 * @property {Function} writeJson - shell/core.js
 * @property {Function} closeModal - shell/dialogs.js
 * @property {Function} confirmPanel - shell/dialogs.js
 * @property {Function} modalPrompt - shell/dialogs.js
 * @property {Function} showModal - shell/dialogs.js
 * @property {Function} toast - shell/dialogs.js
 * @property {Function} hiddenPageHash - shell/hidden-pages.js
 * @property {Function} hidePage - shell/hidden-pages.js
 * @property {Function} unlockHiddenPage - shell/hidden-pages.js
 * @property {Function} applyButtonLayout - shell/layout.js
 * @property {Function} openLayoutEditor - shell/layout.js
 * @property {Function} exportTemplatesFile - shell/lazy-modules.js
 * @property {Function} importClipFromHash - shell/lazy-modules.js
 * @property {Function} importRevisionHash - shell/lazy-modules.js
 * @property {Function} importTemplatesFile - shell/lazy-modules.js
 * @property {Function} insertTemplateIntoCurrent - shell/lazy-modules.js
 * @property {Function} loadActivityTracker - shell/lazy-modules.js
 * @property {Function} loadCollaborationPresence - shell/lazy-modules.js
 * @property {Function} loadScriptOnce - shell/lazy-modules.js
 * @property {Function} openActivity - shell/lazy-modules.js
 * @property {Function} ambientOptions - shell/lazy-modules.js
 * @property {Function} openAmbient - shell/lazy-modules.js
 * @property {Function} openAmbientPicker - shell/lazy-modules.js
 * @property {Function} openAppStudio - shell/lazy-modules.js
 * @property {Function} openDesignStudio - shell/lazy-modules.js
 * @property {Function} openFriends - shell/lazy-modules.js
 * @property {Function} openProductivitySuite - shell/lazy-modules.js
 * @property {Function} openProductivityTab - shell/lazy-modules.js
 * @property {Function} openRevision - shell/lazy-modules.js
 * @property {Function} openTasks - shell/lazy-modules.js
 * @property {Function} openTemplates - shell/lazy-modules.js
 * @property {Function} openTemplateSidebar - shell/lazy-modules.js
 * @property {Function} openToolById - shell/lazy-modules.js
 * @property {Function} openTools - shell/lazy-modules.js
 * @property {Function} openWebClipper - shell/lazy-modules.js
 * @property {Function} runDideziCommand - shell/lazy-modules.js
 * @property {Function} setAmbient - shell/lazy-modules.js
 * @property {Function} toggleAmbient - shell/lazy-modules.js
 * @property {Function} startDidezi - shell/lazy-modules.js
 * @property {Function} closeTab - shell/page-tabs.js
 * @property {Function} navTab - shell/page-tabs.js
 * @property {Function} renderTabs - shell/page-tabs.js
 * @property {Function} clearPin - shell/pin.js
 * @property {Function} isLocked - shell/pin.js
 * @property {Function} setPin - shell/pin.js
 * @property {Function} startPinLock - shell/pin.js
 * @property {Function} collapseSidebar - shell/sidebar.js
 * @property {Function} applyTheme - shell/theme.js
 * @property {Function} cycleTheme - shell/theme.js
 * @property {Function} openToolPage - shell/tool-page.js
 * @property {Function} loadTree - shell/tree.js
 * @property {Function} recoverPendingEdit - shell/core.js
 * @property {Function} refreshTreeItem - shell/tree.js
 * @property {Function} renderTree - shell/tree.js
 * @property {Function} openAppRoute - shell/views.js
 * @property {object} localStore - store/adapter.js
 * @property {Function} migrateSections - store/adapter.js
 * @property {object} pageModel - store/adapter.js
 *
 * Provided by feature modules when they are loaded (absent until then; check before calling):
 * @property {object} [activityTracker] - the activity module: { ingest(records) }
 * @property {Function} [openActivityTracker] - the activity module: opens its view
 * @property {Function} [exportMarkdown] - page export: exports the open page as Markdown
 */

/** Member → owning module. */
export const SURFACE = {
  // shell/core.js (DOM helpers)
  clear: "shell/core.js",
  h: "shell/core.js",
  // browser/install.js
  browserPanel: "browser/install.js",
  captureNativeBrowserPage: "browser/install.js",
  flushNativeBrowserActivity: "browser/install.js",
  hideNativeViews: "browser/install.js",
  openBrowser: "browser/install.js",
  runBrowserSearch: "browser/install.js",
  browserWebSearch: "browser/install.js",
  summarizeBrowserPage: "browser/install.js",
  saveBrowserPage: "browser/install.js",
  openBrowserAiSettings: "browser/install.js",
  // editor/editor.js and the modules it installs
  closeCapture: "editor/editor.js",
  exportHtml: "editor/page-export.js",
  focusBlock: "editor/block-editor.js",
  openInlineAsk: "editor/ask-ai.js",
  openQuickAICommand: "editor/ask-ai.js",
  openAI: "editor/editor.js",
  openCapture: "editor/editor.js",
  openGraph: "editor/editor.js",
  openHome: "editor/editor.js",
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
  context: "extras/extras.js",
  routes: "extras/extras.js",
  // features/import.js
  openImportHub: "features/import.js",
  // features/notion.js
  openNotionImport: "features/notion.js",
  // features/settings-page.js
  openSettings: "features/settings-page.js",
  // features/simple-views.js
  openHabits: "features/simple-views.js",
  openInfo: "features/simple-views.js",
  openInfoCards: "features/simple-views.js",
  // features/palette/palette.js
  closePalette: "features/palette/palette.js",
  openPalette: "features/palette/palette.js",
  openMarketplace: "features/simple-views.js",
  openWorkspaces: "features/simple-views.js",
  // features/timer.js
  openPomodoro: "features/timer.js",
  // features/vault.js (encrypted pages)
  vaultUnlocked: "features/vault.js",
  decryptBlocks: "features/vault.js",
  openEncryptedPage: "features/vault.js",
  encryptContent: "features/vault.js",
  ensureKey: "features/vault.js",
  deriveKey: "features/vault.js",
  encrypt: "features/vault.js",
  decrypt: "features/vault.js",
  touchLock: "features/vault.js",
  lockVault: "features/vault.js",
  secretEl: "features/vault.js",
  credEl: "features/vault.js",
  openPasswordGenerator: "features/vault.js",
  privacyGuardScan: "features/vault.js",
  privacyGuardBeforeShare: "features/vault.js",
  openEncryptedBackup: "features/vault.js",
  createEncryptedBackup: "features/vault.js",
  restoreEncryptedBackup: "features/vault.js",
  changeMasterPassword: "features/vault.js",
  // shell/account.js
  refreshAccount: "shell/account.js",
  // shell/actions.js
  deletePage: "shell/actions.js",
  recordAction: "shell/actions.js",
  undoAction: "shell/actions.js",
  // shell/breadcrumb.js
  renderBreadcrumb: "shell/breadcrumb.js",
  setBreadcrumb: "shell/breadcrumb.js",
  // shell/core.js
  $: "shell/core.js",
  api: "shell/core.js",
  applyLanguage: "shell/core.js",
  switchLanguage: "shell/core.js",
  applyPageWidth: "shell/core.js",
  clearEditor: "shell/core.js",
  createBlankPage: "shell/core.js",
  currentLang: "shell/core.js",
  escapeHtml: "shell/core.js",
  formatInline: "shell/core.js",
  holdOverlay: "shell/core.js",
  icons: "shell/core.js",
  leaveCurrent: "shell/core.js",
  localDate: "shell/core.js",
  openPage: "shell/core.js",
  overlayCount: "shell/core.js",
  PAGE_COLORS: "shell/core.js",
  pageMenuExtras: "shell/core.js",
  pageRoute: "shell/core.js",
  patchPage: "shell/core.js",
  readJson: "shell/core.js",
  recoverPendingEdit: "shell/core.js",
  safeBlocks: "shell/core.js",
  safeHttpUrl: "shell/core.js",
  sanitizeHtml: "shell/core.js",
  saveNow: "shell/core.js",
  scheduleSave: "shell/core.js",
  setAppRoute: "shell/core.js",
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
  writeJson: "shell/core.js",
  // shell/dialogs.js
  closeModal: "shell/dialogs.js",
  confirmPanel: "shell/dialogs.js",
  modalPrompt: "shell/dialogs.js",
  showModal: "shell/dialogs.js",
  toast: "shell/dialogs.js",
  // shell/hidden-pages.js
  hiddenPageHash: "shell/hidden-pages.js",
  hidePage: "shell/hidden-pages.js",
  unlockHiddenPage: "shell/hidden-pages.js",
  // shell/layout.js
  applyButtonLayout: "shell/layout.js",
  openLayoutEditor: "shell/layout.js",
  // shell/lazy-modules.js
  exportTemplatesFile: "shell/lazy-modules.js",
  importClipFromHash: "shell/lazy-modules.js",
  importRevisionHash: "shell/lazy-modules.js",
  importTemplatesFile: "shell/lazy-modules.js",
  insertTemplateIntoCurrent: "shell/lazy-modules.js",
  loadActivityTracker: "shell/lazy-modules.js",
  loadCollaborationPresence: "shell/lazy-modules.js",
  loadScriptOnce: "shell/lazy-modules.js",
  openActivity: "shell/lazy-modules.js",
  ambientOptions: "shell/lazy-modules.js",
  openAmbient: "shell/lazy-modules.js",
  openAmbientPicker: "shell/lazy-modules.js",
  openAppStudio: "shell/lazy-modules.js",
  openDesignStudio: "shell/lazy-modules.js",
  openFriends: "shell/lazy-modules.js",
  openProductivitySuite: "shell/lazy-modules.js",
  openProductivityTab: "shell/lazy-modules.js",
  openRevision: "shell/lazy-modules.js",
  openTasks: "shell/lazy-modules.js",
  openTemplates: "shell/lazy-modules.js",
  openTemplateSidebar: "shell/lazy-modules.js",
  openToolById: "shell/lazy-modules.js",
  openTools: "shell/lazy-modules.js",
  openWebClipper: "shell/lazy-modules.js",
  runDideziCommand: "shell/lazy-modules.js",
  setAmbient: "shell/lazy-modules.js",
  toggleAmbient: "shell/lazy-modules.js",
  startDidezi: "shell/lazy-modules.js",
  // shell/absent-features.js
  applyAbsentFeatures: "shell/absent-features.js",
  openAbsentFeature: "shell/absent-features.js",
  // shell/breadcrumb.js (also below)
  guestNote: "shell/breadcrumb.js",
  setOffline: "shell/breadcrumb.js",
  // shell/page-tabs.js
  closeTab: "shell/page-tabs.js",
  navTab: "shell/page-tabs.js",
  renderTabs: "shell/page-tabs.js",
  // shell/pin.js
  clearPin: "shell/pin.js",
  isLocked: "shell/pin.js",
  setPin: "shell/pin.js",
  startPinLock: "shell/pin.js",
  // shell/sidebar.js
  collapseSidebar: "shell/sidebar.js",
  // shell/theme.js
  applyTheme: "shell/theme.js",
  cycleTheme: "shell/theme.js",
  // shell/tool-page.js
  openToolPage: "shell/tool-page.js",
  // shell/tree.js
  loadTree: "shell/tree.js",
  refreshTreeItem: "shell/tree.js",
  renderTree: "shell/tree.js",
  // shell/views.js
  openAppRoute: "shell/views.js",
  // store/adapter.js
  localStore: "store/adapter.js",
  migrateSections: "store/adapter.js",
  pageModel: "store/adapter.js",
};

/** Members a feature module provides when it is present: member → provider. */
export const OPTIONAL_MEMBERS = {
  activityTracker: "the activity module",
  openActivityTracker: "the activity module",
  exportMarkdown: "page export",
};

/** Members missing from `CV`, and members present but not declared. */
export function checkSurface(CV) {
  const declared = new Set([...Object.keys(SURFACE), ...Object.keys(OPTIONAL_MEMBERS)]);
  return {
    missing: Object.keys(SURFACE).filter((name) => !(name in CV)),
    undeclared: Object.keys(CV).filter((name) => !declared.has(name)),
  };
}
