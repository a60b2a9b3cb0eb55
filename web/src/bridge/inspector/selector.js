// How the workspace inspector names an element: a selector to find it again and a short label.

const TEST_ATTRS = ["data-testid", "data-test", "data-id"];
const MAX_STEPS = 8;

const cssEscape = (win, value) => (win && win.CSS && typeof win.CSS.escape === "function" ? win.CSS.escape(value) : String(value).replace(/[^\w-]/g, (c) => `\\${c}`));
const quoted = (value) => `"${String(value).replace(/["\\]/g, "\\$&")}"`;

const usableClasses = (el) => [...el.classList].filter((c) => !c.startsWith("is-") && c !== "hidden");

/**
 * "html" for the root; "#id" when the element has one; else steps from the element up to (not
 * including) the body, at most 8: the tag, then [data-testid="…"] (or data-test, data-id) when
 * present, else up to two classes and :nth-of-type(k) when its parent has more than one child of
 * that tag; joined by " > ".
 */
export function workspaceSelector(el) {
  if (!el || el.nodeType !== 1) return "";
  const doc = el.ownerDocument;
  const win = doc && doc.defaultView;
  if (el === doc.documentElement) return "html";
  if (el.id) return `#${cssEscape(win, el.id)}`;
  const steps = [];
  let node = el;
  while (node && node.nodeType === 1 && node !== doc.body && node !== doc.documentElement && steps.length < MAX_STEPS) {
    let step = node.tagName.toLowerCase();
    const testAttr = TEST_ATTRS.find((a) => node.hasAttribute(a));
    if (testAttr) {
      step += `[${testAttr}=${quoted(node.getAttribute(testAttr))}]`;
    } else {
      step += usableClasses(node).slice(0, 2).map((c) => `.${cssEscape(win, c)}`).join("");
      const parent = node.parentElement;
      if (parent) {
        const same = [...parent.children].filter((c) => c.tagName === node.tagName);
        if (same.length > 1) step += `:nth-of-type(${same.indexOf(node) + 1})`;
      }
    }
    steps.unshift(step);
    node = node.parentElement;
  }
  return steps.join(" > ");
}

/** Tag name, "#id" and up to three ".class" parts. */
export function elementLabel(el) {
  if (!el || el.nodeType !== 1) return "";
  let label = el.tagName.toLowerCase();
  if (el.id) label += `#${el.id}`;
  label += [...el.classList].slice(0, 3).map((c) => `.${c}`).join("");
  return label;
}
