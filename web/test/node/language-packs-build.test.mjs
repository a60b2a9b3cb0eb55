// The language packs' build: the bundled string tables keep English alone, every other column
// goes into its language's pack, and a table plus its packs is exactly the table of the sources.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { pathToFileURL } from "node:url";
import vm from "node:vm";
import { cutTables, findTables, packSource, PACK_LANGUAGES, RUNTIME, SOURCE_ROOT } from "../../language-packs.mjs";
import { asciiOnly, buildWorkspace, PACKED_ENTRIES } from "../../build.mjs";
import { addPack, packAddress } from "../../src/shell/language-packs.js";

const runtimeUrl = pathToFileURL(RUNTIME).href;
const importText = (code) => import(`data:text/javascript,${encodeURIComponent(code)}`);
/** The value at "<name>[.<property>...]" of a module's exports. */
const at = (exports, path) => path.split(".").reduce((value, key) => value?.[key], exports);

const FIXTURE = `// words of a surface
export const TABLE = {
  en: { hello: "Hello", items: "{n} items", quote: \`a "b"\` },
  fr: { hello: "Bonjour", items: "{n} éléments", quote: \`un « b »\` },
  de: { hello: "Hallo" },
  note: "kept",
};
export const GROUP = { inner: { "en": { a: "A", list: ["x", -1] }, ja: { a: "エー", list: ["エックス", -1] } }, plain: 3 };
// A column that is not plain data keeps its table whole: it only means something in its module.
const word = "Un";
export const LIVE = { en: { one: "One" }, fr: { one: word } };
export const NOT_A_TABLE = { fr: { one: "Un" }, es: { one: "Uno" } };
const helper = (x) => x * 2;
export const doubled = helper(21);
export default TABLE;
`;

test("a table module: language columns cut, everything else as it was, the columns restore it", async () => {
  const source = await importText(FIXTURE);
  const { code, tables } = cutTables(FIXTURE, "surface/fixture-strings.js", runtimeUrl);
  assert.deepEqual(tables.map((t) => [t.id, Object.keys(t.columns)]), [
    ["surface/fixture-strings.js#TABLE", ["fr", "de"]],
    ["surface/fixture-strings.js#GROUP.inner", ["ja"]],
  ]);
  assert.deepEqual(findTables(FIXTURE, "surface/fixture-strings.js").map((t) => t.id), tables.map((t) => t.id), "ids are stable");

  const cut = await importText(code);
  assert.deepEqual(Object.keys(cut.TABLE), ["en", "note"]);
  assert.deepEqual(Object.keys(cut.GROUP.inner), ["en"]);
  assert.equal(cut.GROUP.plain, 3);
  assert.deepEqual(cut.LIVE, source.LIVE, "a table with a live column stays whole");
  assert.deepEqual(cut.NOT_A_TABLE, source.NOT_A_TABLE);
  assert.equal(cut.doubled, 42);
  assert.equal(cut.default, cut.TABLE);

  for (const table of tables) {
    for (const [lang, column] of Object.entries(table.columns)) addPack(lang, { [table.id]: column });
  }
  assert.deepEqual(cut.TABLE, source.TABLE);
  assert.deepEqual(cut.GROUP, source.GROUP);
});

test("a pack carries any text as it is: quotes, backslashes, template marks, line breaks, any script", async () => {
  const { build } = await import("esbuild");
  const column = { a: "${x} \\ \" ' ` \n\u2028 é 日本 😀", "{n}": ["x", -1] };
  const result = await build({
    stdin: { contents: packSource("fr", new Map([["x.js#T", { fr: column }]])), resolveDir: SOURCE_ROOT },
    bundle: true, format: "iife", charset: "utf8", minifySyntax: true, write: false,
  });
  const text = asciiOnly(result.outputFiles[0].text);
  assert.ok(!/[\u0080-\uffff]/.test(text));
  const context = vm.createContext({});
  vm.runInContext(text, context);
  assert.deepEqual(JSON.parse(vm.runInContext(`JSON.stringify(globalThis[Symbol.for("vantrel.languagePacks")].columns.fr)`, context)), { "x.js#T": column });
});

let out;
const shipped = {};
before(async () => {
  out = await mkdtemp(join(tmpdir(), "vantrel-packs-"));
  await buildWorkspace({ out });
  for (const file of PACKED_ENTRIES) shipped[file] = await readFile(join(out, file), "utf8");
  for (const lang of PACK_LANGUAGES) {
    // A pack runs alone, as the document's first script would run it.
    const context = vm.createContext({});
    shipped[packAddress(lang)] = await readFile(join(out, packAddress(lang)), "utf8");
    vm.runInContext(shipped[packAddress(lang)], context);
    shipped[lang] = JSON.parse(vm.runInContext(`JSON.stringify(globalThis[Symbol.for("vantrel.languagePacks")].columns.${lang})`, context));
  }
});
after(() => rm(out, { recursive: true, force: true }));

test("the shipped scripts: each table of both bundles is in every pack, and restores its source table exactly", async () => {
  const registered = new Set();
  for (const file of PACKED_ENTRIES) {
    const ids = [...shipped[file].matchAll(/registerTable\w*\("([^"]+)"/g)].map((m) => m[1]);
    assert.ok(ids.length > 3, `${file} registers its tables`);
    for (const id of ids) registered.add(id);
  }
  for (const lang of PACK_LANGUAGES) assert.deepEqual(Object.keys(shipped[lang]).sort(), [...registered].sort(), `${lang} pack`);

  const modules = new Set([...registered].map((id) => id.split("#")[0]));
  for (const modulePath of modules) {
    const file = join(SOURCE_ROOT, modulePath);
    const text = await readFile(file, "utf8");
    const source = await import(pathToFileURL(file).href);
    const cut = await importText(cutTables(text, modulePath, runtimeUrl).code);
    for (const id of [...registered].filter((i) => i.startsWith(`${modulePath}#`))) {
      const path = id.slice(modulePath.length + 1);
      const table = at(cut, path);
      assert.deepEqual(Object.keys(table).filter((key) => PACK_LANGUAGES.includes(key)), [], `${id} ships English alone`);
      for (const lang of PACK_LANGUAGES) addPack(lang, { [id]: shipped[lang][id] });
      const whole = at(source, path);
      for (const lang of Object.keys(whole)) {
        for (const key of Object.keys(whole[lang])) assert.deepEqual(table[lang][key], whole[lang][key], `${id} ${lang}.${key}`);
      }
      assert.deepEqual(table, whole, id);
    }
  }
});

test("tables read in every language at once stay whole in the bundle", async () => {
  // The palette recognises a status by its name in any language.
  for (const modulePath of ["shell/status-strings.js"]) {
    const ids = findTables(await readFile(join(SOURCE_ROOT, modulePath), "utf8"), modulePath).map((t) => t.id);
    assert.ok(ids.length > 0, modulePath);
    for (const id of ids) {
      for (const file of PACKED_ENTRIES) assert.ok(!shipped[file].includes(`"${id}"`), `${id} in ${file}`);
      for (const lang of PACK_LANGUAGES) assert.ok(!Object.hasOwn(shipped[lang], id), `${id} in the ${lang} pack`);
    }
    // Their words in every language are in the workspace's own script.
    const source = await import(pathToFileURL(join(SOURCE_ROOT, modulePath)).href);
    for (const table of Object.values(source).filter((value) => value?.en)) {
      for (const lang of PACK_LANGUAGES) {
        for (const text of Object.values(table[lang])) assert.ok(shipped[PACKED_ENTRIES[0]].includes(asciiOnly(text)), `${modulePath} ${lang}: ${text}`);
      }
    }
  }
});

test("packs and bundles are ASCII, like every script of the workspace", () => {
  for (const file of [...PACKED_ENTRIES, ...PACK_LANGUAGES.map(packAddress)]) assert.ok(!/[\u0080-\uffff]/.test(shipped[file]), file);
});
