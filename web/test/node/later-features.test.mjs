// The features loaded after the first view: which CV members wait for their script, how the
// stand-ins load it (once, again after a failure, never for Escape), and that the two scripts
// share no module holding state of its own.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { build } from "esbuild";
import { Parser } from "acorn";
import { ENTRIES, LATER_ENTRY, laterFeatureModules } from "../../build.mjs";
import { SOURCE_ROOT } from "../../language-packs.mjs";
import { SURFACE } from "../../src/shell/surface.js";
import { FEATURES_MODULE, installLaterFeatures, laterMembers } from "../../src/shell/later-features.js";
import { SHELL_STRINGS } from "../../src/shell/shell-strings.js";

test("the features entry's import lines name every later module, and their members are the ones stubbed", async () => {
  const source = await readFile(LATER_ENTRY, "utf8");
  const modules = laterFeatureModules(source);
  // Every import of a feature module is seen by the build: none in another form.
  const featureImports = [...source.matchAll(/^import\s[^;]*?["']([^"']+)["'];?$/gm)].map((m) => m[1]).filter((p) => p.includes("/features/"));
  assert.deepEqual(featureImports.map((p) => p.replace(/^\.\.\//, "")), modules);
  for (const module of modules) assert.ok(existsSync(join(SOURCE_ROOT, module)), module);
  // What the first view draws with stays in it: the vault renders password blocks and encrypted pages.
  assert.ok(!modules.includes("features/vault.js") && !modules.includes("features/ambient.js"));
  assert.deepEqual(laterMembers(modules).sort(), [
    "closePalette", "openHabits", "openImportHub", "openInfo", "openInfoCards", "openMarketplace",
    "openNotionImport", "openPalette", "openPomodoro", "openSettings", "openWorkspaces",
  ]);
  for (const member of laterMembers(modules)) assert.ok(modules.includes(SURFACE[member]), member);
});

/** A workspace's context reduced to what the stand-ins use, and a script loader that answers on demand. */
function fixture() {
  const win = {};
  const CV = {};
  const shown = [];
  const loads = [];
  const routes = { missing: null, whenMissing: (load) => { routes.missing = load; } };
  const ctx = { CV, win, routes, strings: (table) => (key) => table.en[key], toast: (m) => shown.push(m) };
  const loadScriptOnce = (flag, src) => new Promise((resolve, reject) => loads.push({ flag, src, resolve, reject }));
  let installs = 0;
  /** What the script does when it runs: puts its install on the window. */
  const arrive = (real) => {
    win[FEATURES_MODULE.flag] = { install: () => { installs += 1; Object.assign(CV, real); } };
  };
  return { win, CV, ctx, shown, loads, arrive, installs: () => installs, loadScriptOnce, missing: (view) => routes.missing(view) };
}

test("a stub loads the script once for every early call, then hands each call to the real member", async () => {
  const f = fixture();
  let guarded = 0;
  const { load } = installLaterFeatures(f.ctx, { modules: ["features/timer.js", "features/palette/palette.js"], loadScriptOnce: f.loadScriptOnce, afterInstall: () => { guarded += 1; } });
  const stub = f.CV.openPomodoro;
  assert.equal(stub.isLazyStub, true);
  const calls = [stub("a"), stub("b"), load()];
  assert.equal(f.loads.length, 1);
  assert.deepEqual([f.loads[0].flag, f.loads[0].src], [FEATURES_MODULE.flag, FEATURES_MODULE.src]);
  const seen = [];
  f.arrive({ openPomodoro: (x) => { seen.push(x); return `opened ${x}`; } });
  f.loads[0].resolve(true);
  assert.deepEqual(await Promise.all(calls), ["opened a", "opened b", undefined]);
  assert.deepEqual(seen, ["a", "b"]);
  assert.equal(f.installs(), 1);
  assert.equal(guarded, 1, "the routes are guarded again after the install");
  // Someone kept the stub: it still reaches the real member, without loading again.
  assert.equal(await stub("c"), "opened c");
  assert.equal(f.loads.length, 1);
  assert.deepEqual(f.shown, []);
});

test("a script that fails to load: the stub tells it as a notice, Escape's close does not load, the next call tries again", async () => {
  const f = fixture();
  installLaterFeatures(f.ctx, { modules: ["features/timer.js", "features/palette/palette.js"], loadScriptOnce: f.loadScriptOnce });
  assert.equal(f.CV.closePalette(), false);
  assert.equal(f.loads.length, 0, "closing what never opened fetches nothing");
  const first = f.CV.openPomodoro();
  f.loads[0].reject(new Error("Unable to load CV_FEATURES_MODULE"));
  assert.equal(await first, undefined);
  assert.deepEqual(f.shown, [SHELL_STRINGS.en.featuresUnavailable]);
  // A route of theirs asked for meanwhile (the timer button) fails the same way, and says so.
  const route = f.missing("timer");
  f.loads[1].reject(new Error("Unable to load CV_FEATURES_MODULE"));
  await route;
  assert.deepEqual(f.shown, [SHELL_STRINGS.en.featuresUnavailable, SHELL_STRINGS.en.featuresUnavailable]);
  const second = f.CV.openPomodoro();
  assert.equal(f.loads.length, 3, "tried again");
  f.arrive({ openPomodoro: () => "opened" });
  f.loads[2].resolve(true);
  assert.equal(await second, "opened");
  assert.equal(f.shown.length, 2);
});

test("a script that loads but brings no features counts as unavailable", async () => {
  const f = fixture();
  installLaterFeatures(f.ctx, { modules: ["features/timer.js"], loadScriptOnce: f.loadScriptOnce });
  const call = f.CV.openPomodoro();
  f.loads[0].resolve(true);
  assert.equal(await call, undefined);
  assert.deepEqual(f.shown, [SHELL_STRINGS.en.featuresUnavailable]);
});

/** The modules a bundle is made of, by their path under src. */
async function bundleInputs(entry) {
  const result = await build({
    entryPoints: [entry], bundle: true, format: "iife", write: false, metafile: true, logLevel: "silent",
    define: { __VANTREL_API_ORIGIN__: "\"https://vantrel.test\"", __VANTREL_FALLBACK_VERSION__: "\"0\"", __VANTREL_PIN_PREFIX__: "\"vantrel\"", __VANTREL_FAVICON_SERVICE__: "\"https://f.test\"", __VANTREL_TRANSLATE_SERVICE__: "\"https://t.test\"", __VANTREL_LANGUAGE_PACKS__: "true", __VANTREL_LATER_FEATURES__: "[]" },
  });
  return Object.keys(result.metafile.inputs).filter((p) => p.startsWith("web/src/") || p.startsWith("src/")).map((p) => p.replace(/^(web\/)?src\//, ""));
}

/** An empty list, object, map or set: a place to keep state in. */
const emptyContainer = (init) => (init?.type === "ArrayExpression" && init.elements.length === 0)
  || (init?.type === "ObjectExpression" && init.properties.length === 0)
  || (init?.type === "NewExpression" && /^(Map|Set|WeakMap|WeakSet)$/.test(init.callee.name) && init.arguments.length === 0);

/** Names a module declares at its top level with let or var, or as an empty container: state of its own. */
function topLevelState(source) {
  const ast = Parser.parse(source, { ecmaVersion: "latest", sourceType: "module" });
  return ast.body
    .map((n) => (n.type === "ExportNamedDeclaration" ? n.declaration : n))
    .filter((n) => n?.type === "VariableDeclaration")
    .flatMap((n) => n.declarations.filter((d) => n.kind !== "const" || emptyContainer(d.init)).map((d) => d.id.name));
}

test("the two scripts share no module with state of its own (each script has its own copy)", async () => {
  const workspaceEntry = ENTRIES.find(([file]) => file === "assets/vantrel-workspace-v1.js")[1];
  const [first, later] = await Promise.all([bundleInputs(join(SOURCE_ROOT, "..", workspaceEntry)), bundleInputs(LATER_ENTRY)]);
  const shared = later.filter((p) => first.includes(p));
  assert.ok(shared.length > 0 && later.length > shared.length);
  const stateful = [];
  // The feature registry is per script by design: each script installs its own features.
  for (const module of shared.filter((p) => p !== "shell/features.js")) {
    const names = topLevelState(await readFile(join(SOURCE_ROOT, module), "utf8"));
    if (names.length) stateful.push(`${module}: ${names.join(", ")}`);
  }
  assert.deepEqual(stateful, []);
  assert.ok(shared.includes("shell/features.js"));
  assert.deepEqual(topLevelState("let a = 1; export const b = []; const c = new Map(); const d = new Set([1]); export let e;"), ["a", "b", "c", "e"]);
});
