// Small DOM helpers: elements are built with properties and listeners, never from markup strings.

export const $ = (id) => document.getElementById(id);

/** h("button", { className, text, title, on: { click } , attrs: {...} }, ...children) */
export function h(tag, props = {}, ...children) {
  return build(document, tag, props, children);
}

/** The same maker for another document (scripts that run before the page's globals are theirs). */
export const makerFor = (doc) => (tag, props = {}, ...children) => build(doc, tag, props, children);

function build(doc, tag, props, children) {
  const el = doc.createElement(tag);
  for (const [key, value] of Object.entries(props || {})) {
    if (value === undefined || value === null) continue;
    if (key === "text") el.textContent = value;
    else if (key === "className") el.className = value;
    else if (key === "on") for (const [ev, fn] of Object.entries(value)) el.addEventListener(ev, fn);
    else if (key === "attrs") for (const [a, v] of Object.entries(value)) el.setAttribute(a, v);
    else if (key === "dataset") Object.assign(el.dataset, value);
    else if (key === "style") el.setAttribute("style", value);
    else el[key] = value;
  }
  for (const child of children.flat()) {
    if (child === null || child === undefined || child === false) continue;
    el.append(typeof child === "object" && typeof child.nodeType === "number" ? child : doc.createTextNode(String(child)));
  }
  return el;
}

export const clear = (el) => {
  while (el && el.firstChild) el.removeChild(el.firstChild);
  return el;
};
