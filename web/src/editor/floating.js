// The page's floating elements (#slash, #mention, #mentionPreview, #fmtbar): shown by removing
// "hidden", which also holds native tab views hidden while they are open.
export function floating(doc, id, className) {
  let el = doc.getElementById(id);
  if (!el) {
    el = doc.createElement("div");
    el.id = id;
    el.className = "floating hidden";
    doc.body.append(el);
  }
  return {
    el,
    show() {
      el.className = `floating ${className}`;
      return el;
    },
    hide() {
      el.classList.add("hidden");
      while (el.firstChild) el.removeChild(el.firstChild);
    },
    get open() {
      return !el.classList.contains("hidden");
    },
  };
}
