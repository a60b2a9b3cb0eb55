// Feature modules. A feature is one module that registers itself:
//
//   registerFeature({ name: "timer", install(ctx) { ... } });
//
// and one import line: in the workspace entry (src/extras/extras.js) when the first view needs it,
// else in the entry of the features loaded later (src/entry/features.js). install(ctx) runs once
// with the context of ./context.js: the first view's features after the shell is ready and before
// the start view opens, the later ones once the workspace is ready (or when first asked for). A
// feature that fails to install is reported and skipped; the rest of the workspace goes on.

const features = [];

export function registerFeature(feature) {
  if (!feature || typeof feature.name !== "string" || typeof feature.install !== "function") {
    throw new TypeError("A feature needs a name and an install(ctx) function.");
  }
  if (features.some((f) => f.name === feature.name)) throw new Error(`Feature ${feature.name} is registered twice.`);
  features.push(feature);
  return feature;
}

export const registeredFeatures = () => [...features];

/**
 * The features registered so far, handed over and forgotten here: a script that installs its own
 * features later (src/entry/features.js) takes them, so the workspace's install leaves them alone.
 */
export const takeFeatures = () => features.splice(0);

/** Installs every registered feature (or the given list) in registration order; returns the names that failed. */
export function installFeatures(ctx, list = features) {
  const failed = [];
  for (const feature of list) {
    try {
      feature.install(ctx);
    } catch (error) {
      failed.push(feature.name);
      ctx.reportError?.(`${feature.name}: ${error?.message || error}`, error);
    }
  }
  return failed;
}
