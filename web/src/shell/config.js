// Build settings baked in by web/build.mjs; the defaults apply when the sources run unbundled (tests).
export const PIN_PREFIX = typeof __VANTREL_PIN_PREFIX__ === "string" ? __VANTREL_PIN_PREFIX__ : "vantrel";
// Outside services the browser panel addresses: the favicon service (asked by host) and the page translation service.
export const FAVICON_SERVICE = typeof __VANTREL_FAVICON_SERVICE__ === "string" ? __VANTREL_FAVICON_SERVICE__ : "https://www.google.com/s2/favicons";
export const TRANSLATE_SERVICE = typeof __VANTREL_TRANSLATE_SERVICE__ === "string" ? __VANTREL_TRANSLATE_SERVICE__ : "https://translate.google.com/translate";
