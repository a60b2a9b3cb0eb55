// Bundles the workspace sources into the classic scripts and style sheets that app.html loads.
// Usage: node web/build.mjs --out <dir> [--api-origin <origin>] [--pin-prefix <7 chars>]
//        [--favicon-service <address>] [--translate-service <address>]
import { build } from "esbuild";
import { copyFile, mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { languagePackPlugin, packSource, PACK_LANGUAGES, SOURCE_ROOT } from "./language-packs.mjs";
import { packAddress } from "./src/shell/language-packs.js";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..");

function option(name, fallback) {
  const at = process.argv.indexOf(name);
  return at >= 0 && process.argv[at + 1] ? process.argv[at + 1] : fallback;
}

export const ENTRIES = [
  ["boot.js", "src/boot/boot.js"],
  ["assets/vantrel-workspace-v1.js", "src/entry/workspace.js"],
  ["assets/vantrel-features-v1.js", "src/entry/features.js"],
  ["assets/vantrel-browser-v1.js", "src/browser/module.js"],
  ["verification-widget.js", "src/shell/verification-widget.js"],
  ["corvella-studio.js", "src/features/studio/entry.js"],
  ["corvella-ambient.js", "src/features/ambient/module.js"],
  ["corvella-tasks.js", "src/features/tasks/module.js"],
  ["corvella-revision.js", "src/features/revision/module.js"],
  ["activity-tracker.js", "src/features/activity/entry.js"],
  ["activity-tracker/vantrel/dashboard.js", "src/features/activity/dashboard/main.js"],
];

// Bundles that ship English alone: their tables' other columns come in one pack per language,
// loaded before that language is used. Other entries keep their tables whole.
export const PACKED_ENTRIES = ["assets/vantrel-workspace-v1.js", "assets/vantrel-features-v1.js", "assets/vantrel-browser-v1.js"];
// Tables read in every language at once (status names are recognised in any language) stay whole.
export const WHOLE_TABLE_MODULES = ["shell/status-strings.js"];

// Feature modules loaded on demand; later versions replace these stand-ins with the real modules.
export const PLACEHOLDER_MODULES = [
  ["corvella-tools.js", { flag: "CV_TOOLS_MODULE", title: "Tools", functions: ["openTools", "openToolById"] }],
  ["corvella-clipper.js", { flag: "CV_CLIPPER_MODULE", title: "Web Clipper", functions: ["openWebClipper", "importClipFromHash"] }],
  ["corvella-templates.js", { flag: "CV_TEMPLATES_MODULE", title: "Templates", functions: ["openTemplates", "openTemplateSidebar", "insertTemplateIntoCurrent", "importTemplatesFile", "exportTemplatesFile"] }],
  ["corvella-friends.js", { flag: "CV_FRIENDS_MODULE", title: "Friends", functions: ["openFriends"] }],
  ["design-studio-pro.js", { flag: "CV_DESIGN_PRO", title: "Design Studio", functions: [] }],
  ["design-studio-figma-pack.js", { flag: "CV_DESIGN_FIGMA_PACK", title: "Design Studio", functions: [] }],
  ["design-studio-figma-suite.js", { flag: "CV_DESIGN_FIGMA_SUITE", title: "Design Studio", functions: [] }],
  ["design-studio-figma-audit.js", { flag: "CV_DESIGN_FIGMA_AUDIT", title: "Design Studio", functions: [] }],
  ["design-studio-figma-v4.js", { flag: "CV_DESIGN_FIGMA_V4", title: "Design Studio", functions: [] }],
  ["design-studio-figma-v5.js", { flag: "CV_DESIGN_FIGMA_V5", title: "Design Studio", functions: [] }],
  ["design-studio-figma-v6.js", { flag: "CV_DESIGN_FIGMA_V6", title: "Design Studio", functions: [] }],
  ["design-studio-figma-v7.js", { flag: "CV_DESIGN_FIGMA_V7", title: "Design Studio", functions: [] }],
  ["design-studio-figma-v8.js", { flag: "CV_DESIGN_FIGMA_V8", title: "Design Studio", functions: [] }],
  ["design-studio-ui-redesign.js", { flag: "CV_DESIGN_UI_REDESIGN", title: "Design Studio", functions: [] }],
  ["design-studio-projects.js", { flag: "CV_DESIGN_PROJECTS", title: "Design Studio", functions: [] }],
  ["productivity-suite.js", { flag: "CV_PRODUCTIVITY_SUITE", title: "Productivity suite", functions: ["openProductivitySuite"] }],
  ["collaboration-presence.js", { flag: "CV_COLLABORATION_PRESENCE", title: "Presence", functions: [], silent: true }],
  ["corvella-didezi.js", { flag: "CV_DIDEZI_MODULE", title: "Voice assistant", functions: ["runDideziCommand", "startDidezi"], silent: true }],
];

// Preset interface fonts, served from the app itself (the content policy admits no outside fonts).
export const FONT_PACKAGES = ["inter", "jetbrains-mono", "literata", "nunito"];
export const FONT_WEIGHTS = [400, 700];

// Scripts are written in ASCII alone: the engine keeps a script's text at one byte a character
// only when every character is ASCII, and at two otherwise (about 2 MiB more for the workspace).
// Every other character becomes a \u escape, which means the same in strings, names and regular
// expressions.
export const asciiOnly = (text) => text.replace(/[\u0080-\uffff]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`);

async function buildScript(options) {
  const result = await build({ ...options, write: false });
  for (const file of result.outputFiles) {
    await mkdir(dirname(file.path), { recursive: true });
    await writeFile(file.path, asciiOnly(file.text));
  }
  return result;
}

async function copyFonts(out) {
  const dir = join(out, "assets", "fonts");
  await mkdir(dir, { recursive: true });
  for (const name of FONT_PACKAGES) {
    const pkg = join(root, "node_modules", "@fontsource", name);
    for (const weight of FONT_WEIGHTS) {
      const file = `${name}-latin-${weight}-normal.woff2`;
      await copyFile(join(pkg, "files", file), join(dir, file));
    }
    await copyFile(join(pkg, "LICENSE"), join(dir, `${name}-LICENSE.txt`));
  }
}

/** A service address given at build time: an absolute http(s) address without query or fragment. */
export function serviceAddress(name, value) {
  let url;
  try {
    url = new URL(value);
  } catch {
    throw new Error(`The ${name} address is not a valid address.`);
  }
  if (!/^https?:$/.test(url.protocol) || url.search || url.hash || url.username || url.password) throw new Error(`The ${name} address must be a plain http(s) address.`);
  return url.href.replace(/\/$/, "");
}

export const DEFAULT_FAVICON_SERVICE = "https://www.google.com/s2/favicons";
export const DEFAULT_TRANSLATE_SERVICE = "https://translate.google.com/translate";

// The entry of the features loaded after the first view: its import lines are the one list of them.
export const LATER_ENTRY = join(here, "src/entry/features.js");
const LATER_IMPORT = /^import "\.\.\/(features\/[\w./-]+\.js)";$/gm;

/** The modules a features entry imports for their features ("features/timer.js", …), in order. */
export const laterFeatureModules = (source) => [...String(source).matchAll(LATER_IMPORT)].map((m) => m[1]);

/** `languagePacks: false` keeps every table whole in every script (the form before packs, for comparisons). */
export async function buildWorkspace({ out, apiOrigin = "https://vantrel.app", pinPrefix = "vantrel", faviconService = DEFAULT_FAVICON_SERVICE, translateService = DEFAULT_TRANSLATE_SERVICE, languagePacks = true }) {
  const origin = new URL(apiOrigin).origin;
  if (pinPrefix.length !== 7) throw new Error("The PIN prefix must be 7 characters.");
  const pkg = JSON.parse(await readFile(join(root, "package.json"), "utf8"));
  const define = {
    __VANTREL_API_ORIGIN__: JSON.stringify(origin),
    __VANTREL_FALLBACK_VERSION__: JSON.stringify(pkg.version),
    __VANTREL_PIN_PREFIX__: JSON.stringify(pinPrefix),
    __VANTREL_FAVICON_SERVICE__: JSON.stringify(serviceAddress("favicon service", faviconService)),
    __VANTREL_TRANSLATE_SERVICE__: JSON.stringify(serviceAddress("translation service", translateService)),
    __VANTREL_LANGUAGE_PACKS__: JSON.stringify(Boolean(languagePacks)),
    // The workspace stubs the CV members these modules own until their script is loaded.
    __VANTREL_LATER_FEATURES__: JSON.stringify(laterFeatureModules(await readFile(LATER_ENTRY, "utf8"))),
  };
  const common = { bundle: true, format: "iife", target: ["chrome110"], charset: "utf8", legalComments: "none", logLevel: "warning", minifySyntax: true };
  // The output folder is emptied first; never let that be the source tree or one of its parents.
  const target = resolve(out);
  for (const keep of [root, here, join(here, "public"), join(here, "src")]) {
    if (keep === target || keep.startsWith(`${target}/`) || keep.startsWith(`${target}\\`)) throw new Error(`Refusing to build into ${target}: it holds sources.`);
  }
  await rm(target, { recursive: true, force: true });
  await mkdir(join(out, "assets"), { recursive: true });
  const columns = new Map();
  const packed = languagePacks ? ENTRIES.filter(([file]) => PACKED_ENTRIES.includes(file)) : [];
  const plugins = (entry) => (packed.includes(entry) ? [languagePackPlugin(columns, { keepWhole: WHOLE_TABLE_MODULES })] : []);
  const buildEntry = (entry) => buildScript({ ...common, entryPoints: [join(here, entry[1])], outfile: join(out, entry[0]), define, plugins: plugins(entry) });
  const buildPack = (lang) => buildScript({
    ...common, stdin: { contents: packSource(lang, columns), resolveDir: SOURCE_ROOT, sourcefile: `lang-${lang}.js` }, outfile: join(out, packAddress(lang)),
  });
  await Promise.all([
    // The packs hold what the packed bundles left out: they are written once those are built.
    Promise.all(packed.map(buildEntry)).then(() => (packed.length ? Promise.all(PACK_LANGUAGES.map(buildPack)) : [])),
    ...ENTRIES.filter((entry) => !packed.includes(entry)).map(buildEntry),
    ...PLACEHOLDER_MODULES.map(([file, info]) =>
      build({ ...common, entryPoints: [join(here, "src/modules/placeholder.js")], outfile: join(out, file), define: { ...define, __MODULE_INFO__: JSON.stringify(info) } })),
    build({ ...common, entryPoints: [join(here, "src/styles/main.css")], outfile: join(out, "assets/vantrel-styles-v92.css"), loader: { ".css": "css" } }),
  ]);
  await copyFonts(out);
  await writeFile(join(out, "build-info.json"), `${JSON.stringify({ version: pkg.version, apiOrigin: origin }, null, 2)}\n`);
  return out;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const out = resolve(option("--out", join(root, "out", "web")));
  await buildWorkspace({ out, apiOrigin: option("--api-origin", "https://vantrel.app"), pinPrefix: option("--pin-prefix", "vantrel"),
    faviconService: option("--favicon-service", DEFAULT_FAVICON_SERVICE), translateService: option("--translate-service", DEFAULT_TRANSLATE_SERVICE),
  });
  console.log(`workspace assets written to ${out}`);
}
