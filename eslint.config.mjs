// Lint of the workspace front end (web/), its tests, the end-to-end tests (tests/) and the
// benchmark scripts (bench/). Run with `npm run lint`; scripts/test.sh runs it.
import js from "@eslint/js";
import globals from "globals";

// The engine's alert, confirm and prompt boxes block the whole program window: the workspace
// uses CV.toast, CV.confirmPanel and CV.modalPrompt instead.
const BLOCKING_DIALOGS = ["alert", "confirm", "prompt"].map((name) => ({
  name,
  message: `Use the workspace's own notices and dialogs (CV.toast, CV.confirmPanel, CV.modalPrompt), not ${name}().`,
}));

export default [
  { ignores: ["node_modules/", "out/", "build/", "**/build/"] },
  js.configs.recommended,
  {
    files: ["web/src/**/*.js"],
    languageOptions: {
      ecmaVersion: 2023,
      sourceType: "module",
      globals: { ...globals.browser, __VANTREL_API_ORIGIN__: "readonly", __VANTREL_FALLBACK_VERSION__: "readonly", __VANTREL_PIN_PREFIX__: "readonly", __VANTREL_FAVICON_SERVICE__: "readonly", __VANTREL_TRANSLATE_SERVICE__: "readonly", __VANTREL_LANGUAGE_PACKS__: "readonly", __VANTREL_LATER_FEATURES__: "readonly", __MODULE_INFO__: "readonly" },
    },
    rules: {
      "no-restricted-globals": ["error", ...BLOCKING_DIALOGS],
      "no-restricted-properties": ["error", ...BLOCKING_DIALOGS.flatMap(({ name, message }) => [
        { object: "window", property: name, message },
        { object: "win", property: name, message },
        { object: "globalThis", property: name, message },
        { object: "self", property: name, message },
      ])],
      "no-unused-vars": ["error", { args: "none", caughtErrors: "none", ignoreRestSiblings: true, varsIgnorePattern: "^_" }],
      // Wiping a secret in `finally`, or a default before a try, is deliberate.
      "no-useless-assignment": "off",
    },
  },
  {
    files: ["web/test/**/*.mjs", "web/build.mjs", "web/language-packs.mjs", "eslint.config.mjs", "tests/**/*.mjs", "bench/**/*.mjs"],
    languageOptions: { ecmaVersion: 2023, sourceType: "module", globals: { ...globals.node } },
    rules: { "no-unused-vars": ["error", { args: "none", caughtErrors: "none", ignoreRestSiblings: true, varsIgnorePattern: "^_" }] },
  },
  {
    // Functions here are also handed to a browser page to run there.
    files: ["web/test/browser/**/*.mjs", "web/test/support/browser.mjs", "bench/**/*.mjs"],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
  },
];
