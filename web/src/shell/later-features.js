// Feature modules the first view does without come in a second script,
// /assets/vantrel-features-v1.js (entry: src/entry/features.js, the one list of them). It is loaded
// once the workspace is ready and installs its features with the same context (CV.context).
// Until then every CV member those modules own (./surface.js) is a stub that loads the script and
// calls the real member, and a view without an opener yet (one of their routes) loads it first.
import { SURFACE } from "./surface.js";
import { SHELL_STRINGS } from "./shell-strings.js";
import { installStubs } from "./lazy-modules.js";

export const FEATURES_MODULE = { flag: "CV_FEATURES_MODULE", src: "/assets/vantrel-features-v1.js" };

/** The modules of the second script, read from its entry when the workspace is built (web/build.mjs). */
export const LATER_MODULES = typeof __VANTREL_LATER_FEATURES__ !== "undefined" ? __VANTREL_LATER_FEATURES__ : [];

/**
 * Members whose stub answers without loading anything, with the value it gives: they only act on
 * what their module opened, so before it is loaded there is nothing to act on (Escape closes the
 * palette on every key press; it must not fetch a script, nor report one that cannot load).
 */
export const IDLE_ANSWERS = { closePalette: false };

/** The CV members owned by the given modules, by the owners' list of the surface. */
export const laterMembers = (modules, surface = SURFACE) => {
  const owners = new Set(modules);
  return Object.keys(surface).filter((name) => owners.has(surface[name].split(":")[0].trim()));
};

/**
 * Installs the stubs and returns `load()`: → Promise, resolved once the later features are
 * installed (at most once; a script that failed to load is tried again on the next call).
 * `afterInstall()` runs right after they are (the shell re-guards the routes they set).
 */
export function installLaterFeatures(ctx, { modules = LATER_MODULES, loadScriptOnce = ctx.CV.loadScriptOnce, afterInstall = () => {} } = {}) {
  const { CV, win } = ctx;
  const s = ctx.strings(SHELL_STRINGS);
  let pending = null;

  const install = () => {
    const module = win[FEATURES_MODULE.flag];
    if (typeof module?.install !== "function") throw new Error(s("featuresUnavailable"));
    if (module.installed) return;
    module.installed = true;
    module.install(ctx);
    afterInstall();
  };

  const load = () => {
    // Already there (loaded meanwhile, or bundled with the tests): installed at once.
    if (win[FEATURES_MODULE.flag]?.install) {
      try {
        install();
        return Promise.resolve();
      } catch (error) {
        return Promise.reject(error);
      }
    }
    pending ||= loadScriptOnce(FEATURES_MODULE.flag, FEATURES_MODULE.src).then(install).catch((error) => {
      pending = null;
      throw error;
    });
    return pending;
  };

  // A view none of the first view's modules opens (a button or the address asking for "timer"
  // before the script is in): the router loads the later features, then opens it.
  ctx.routes.whenMissing(() => load().catch(() => ctx.toast(s("featuresUnavailable"))));

  const stubbed = {};
  for (const name of laterMembers(modules)) {
    if (!Object.hasOwn(IDLE_ANSWERS, name)) {
      stubbed[name] = FEATURES_MODULE.flag;
      continue;
    }
    const idle = function idleStub() {
      return IDLE_ANSWERS[name];
    };
    idle.isLazyStub = true;
    CV[name] = idle;
  }
  installStubs(CV, () => load(), { stubs: stubbed, onFailure: () => ctx.toast(s("featuresUnavailable")) });
  return { load };
}
