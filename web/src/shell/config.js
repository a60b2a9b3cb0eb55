// Build settings baked in by web/build.mjs; the defaults apply when the sources run unbundled (tests).
export const PIN_PREFIX = typeof __VANTREL_PIN_PREFIX__ === "string" ? __VANTREL_PIN_PREFIX__ : "vantrel";
