// The console prompt reads property paths ("document.title", "CV.state.view",
// "localStorage['cvBrowserTabsV2']", "document.body.children[0].id") without evaluating code:
// this document holds the native command bridge and its policy admits no string evaluation.

const IDENT = /^[A-Za-z_$][\w$]*/;

/** The steps of a property path, or null when the text is anything else. */
export function parsePath(text) {
  let rest = String(text ?? "").trim().replace(/;$/, "").trim();
  const first = IDENT.exec(rest);
  if (!first) return null;
  const steps = [first[0]];
  rest = rest.slice(first[0].length);
  while (rest) {
    let m;
    if ((m = /^\s*\??\.\s*([A-Za-z_$][\w$]*)/.exec(rest))) {
      steps.push(m[1]);
    } else if ((m = /^\s*(?:\?\.)?\[\s*(\d+)\s*\]/.exec(rest))) {
      steps.push(Number(m[1]));
    } else if ((m = /^\s*(?:\?\.)?\[\s*(["'])((?:\\.|(?!\1)[^\\])*)\1\s*\]/.exec(rest))) {
      steps.push(m[2].replace(/\\(.)/g, "$1"));
    } else {
      return null;
    }
    rest = rest.slice(m[0].length);
  }
  return steps;
}

/**
 * Reads a path from `root` (the window): { ok: true, value } or { ok: false, error } with an
 * English sentence. A leading "window", "globalThis" or "self" names the root itself.
 */
export function readPath(root, text) {
  const steps = parsePath(text);
  if (!steps) return { ok: false, error: "Only property paths can be read here, for example document.title." };
  let value = root;
  let start = 0;
  if (["window", "globalThis", "self"].includes(steps[0])) start = 1;
  for (let i = start; i < steps.length; i += 1) {
    if (value === null || value === undefined) {
      if (i > start && /\?\./.test(String(text))) return { ok: true, value: undefined };
      return { ok: false, error: `Cannot read "${steps[i]}" of ${value}.` };
    }
    if (i === start && start === 0 && !(steps[0] in Object(value))) return { ok: false, error: `${steps[0]} is not defined.` };
    try {
      value = value[steps[i]];
    } catch (error) {
      return { ok: false, error: error && error.message ? error.message : String(error) };
    }
  }
  return { ok: true, value };
}
