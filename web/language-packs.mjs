// Build step of the language packs: the string tables of a bundle keep their English column, and
// every other language's columns of every table go into that language's pack script
// (/assets/vantrel-lang-<code>-v1.js). The source modules stay whole; only what the bundler reads
// changes. See src/shell/language-packs.js for the runtime side.
import { Parser } from "acorn";
import { readFile } from "node:fs/promises";
import { dirname, join, relative, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { UI_LANGUAGES } from "./src/shell/i18n.js";

const here = dirname(fileURLToPath(import.meta.url));
export const SOURCE_ROOT = join(here, "src");
export const RUNTIME = join(SOURCE_ROOT, "shell", "language-packs.js");
/** The languages that come in packs: every interface language but English. */
export const PACK_LANGUAGES = UI_LANGUAGES.map((l) => l.code).filter((code) => code !== "en");
/** Modules whose tables are read by the bundler: the string tables and the shared dictionary. */
export const TABLE_MODULE = /(?:[\\/][^\\/]*strings[^\\/]*|[\\/]shell[\\/]i18n)\.js$/;

const keyName = (prop) => {
  if (prop.type !== "Property" || prop.kind !== "init" || prop.method) return null;
  if (!prop.computed && prop.key.type === "Identifier") return prop.key.name;
  if (prop.key.type === "Literal" && typeof prop.key.value === "string") return prop.key.value;
  return null;
};

// A column moves to a pack only when it is plain data: it must mean the same out of its module.
function plainData(node) {
  switch (node.type) {
    case "Literal":
      return !node.regex;
    case "TemplateLiteral":
      return node.expressions.length === 0;
    case "UnaryExpression":
      return node.operator === "-" && node.argument.type === "Literal" && typeof node.argument.value === "number";
    case "ArrayExpression":
      return node.elements.every((e) => e && plainData(e));
    case "ObjectExpression":
      // "__proto__" would set the prototype in a literal but be a plain key out of one.
      return node.properties.every((p) => ![null, "__proto__"].includes(keyName(p)) && !p.shorthand && plainData(p.value));
    default:
      return false;
  }
}

/** The value of plain data (see plainData), read from the syntax tree. */
function literalValue(node) {
  switch (node.type) {
    case "Literal":
      return node.value;
    case "TemplateLiteral":
      return node.quasis[0].value.cooked;
    case "UnaryExpression":
      return -node.argument.value;
    case "ArrayExpression":
      return node.elements.map(literalValue);
    default:
      return Object.fromEntries(node.properties.map((p) => [keyName(p), literalValue(p.value)]));
  }
}

/** `{ en: {...}, fr: {...}, ... }`: an `en` object literal beside language columns, all plain data. */
function tableShape(node) {
  if (node.type !== "ObjectExpression") return null;
  let en = null;
  const columns = [];
  for (const prop of node.properties) {
    const key = keyName(prop);
    if (key === "en" && prop.value.type === "ObjectExpression") en = prop;
    else if (PACK_LANGUAGES.includes(key)) columns.push([key, prop]);
  }
  if (!en || columns.length === 0) return null;
  if (!columns.every(([, prop]) => prop.value.type === "ObjectExpression" && plainData(prop.value))) return null;
  return { columns };
}

/** The tables of a module, each with its id "<path under src>#<name>[.<property>...]". */
export function findTables(source, modulePath) {
  const ast = Parser.parse(source, { ecmaVersion: "latest", sourceType: "module" });
  const found = [];
  const visit = (node, path) => {
    const shape = tableShape(node);
    if (shape) return found.push({ id: `${modulePath}#${path}`, node, ...shape });
    if (node.type !== "ObjectExpression") return undefined;
    for (const prop of node.properties) {
      const key = keyName(prop);
      if (key !== null && !prop.shorthand) visit(prop.value, `${path}.${key}`);
    }
    return undefined;
  };
  for (let statement of ast.body) {
    if (statement.type === "ExportNamedDeclaration" && statement.declaration) statement = statement.declaration;
    if (statement.type !== "VariableDeclaration") continue;
    for (const decl of statement.declarations) {
      if (decl.id.type === "Identifier" && decl.init) visit(decl.init, decl.id.name);
    }
  }
  return found;
}

/**
 * The module as the bundle gets it: every table keeps its properties but the pack languages and is
 * handed to the registry (`registerTable(id, {...})`, which returns it); everything else is left
 * as it is. Returns { code, tables: [{ id, columns: { code: column } }] }.
 */
export function cutTables(source, modulePath, runtime = RUNTIME) {
  const tables = findTables(source, modulePath);
  if (tables.length === 0) return { code: source, tables: [] };
  let register = "__registerTable";
  while (source.includes(register)) register += "_";
  let code = "";
  let at = 0;
  for (const table of tables) {
    const cut = new Set(table.columns.map(([, prop]) => prop));
    const kept = table.node.properties.filter((p) => !cut.has(p)).map((p) => source.slice(p.start, p.end));
    code += source.slice(at, table.node.start);
    code += `/* @__PURE__ */ ${register}(${JSON.stringify(table.id)}, {\n${kept.join(",\n")}\n})`;
    at = table.node.end;
  }
  code += source.slice(at);
  const header = `import { registerTable as ${register} } from ${JSON.stringify(runtime)};\n`;
  return {
    code: header + code,
    tables: tables.map((t) => ({ id: t.id, columns: Object.fromEntries(t.columns.map(([lang, prop]) => [lang, literalValue(prop.value)])) })),
  };
}

/** A module's path under src, with forward slashes whatever the system: part of the table ids. */
export const modulePathOf = (file, root = SOURCE_ROOT) => relative(root, file).split(sep).join("/");

/**
 * The esbuild plugin: cuts the tables of the modules it reads and keeps their columns in
 * `collected` (id → { code: column }). `keepWhole`: module paths under src whose tables
 * stay whole (code that reads every language at once).
 */
export function languagePackPlugin(collected, { keepWhole = [], root = SOURCE_ROOT } = {}) {
  return {
    name: "language-packs",
    setup(build) {
      build.onLoad({ filter: TABLE_MODULE }, async (args) => {
        const modulePath = modulePathOf(args.path, root);
        if (modulePath.startsWith("..") || keepWhole.includes(modulePath)) return undefined;
        const source = await readFile(args.path, "utf8");
        const { code, tables } = cutTables(source, modulePath);
        for (const table of tables) collected.set(table.id, table.columns);
        return { contents: code, loader: "js" };
      });
    },
  };
}

/**
 * The entry module of one language's pack: its columns of every collected table. They are written
 * as JSON text that the pack parses: the engine reads a string and parses JSON much faster than it
 * compiles and runs an object literal of the same size.
 */
export function packSource(lang, collected, runtime = RUNTIME) {
  const columns = Object.fromEntries([...collected].filter(([, byLang]) => byLang[lang]).sort(([a], [b]) => (a < b ? -1 : 1)).map(([id, byLang]) => [id, byLang[lang]]));
  return `import { addPack } from ${JSON.stringify(runtime)};\naddPack(${JSON.stringify(lang)}, JSON.parse(${JSON.stringify(JSON.stringify(columns))}));\n`;
}
