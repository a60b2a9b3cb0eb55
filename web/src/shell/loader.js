// Loads a feature module's script once; concurrent requests share the pending load.

export function createScriptLoader(win) {
  const pending = (win.__CV_LOADED_SCRIPTS ||= {});
  return function loadScriptOnce(flag, src) {
    if (win[flag]) return Promise.resolve(win[flag]);
    if (pending[flag]) return pending[flag];
    const doc = win.document;
    const existing = Array.from(doc.querySelectorAll("script[data-loader]")).find((s) => s.getAttribute("data-loader") === flag);
    if (existing && existing.getAttribute("data-loaded") === "1") return Promise.resolve(win[flag] || true);
    const promise = new Promise((resolve, reject) => {
      const script = existing || doc.createElement("script");
      script.addEventListener("load", () => {
        script.setAttribute("data-loaded", "1");
        resolve(win[flag] || true);
      }, { once: true });
      script.addEventListener("error", () => {
        delete pending[flag];
        if (!existing) script.remove();
        reject(new Error(`Unable to load ${flag}`));
      }, { once: true });
      if (!existing) {
        script.async = true;
        script.src = src;
        script.setAttribute("data-loader", flag);
        doc.head.appendChild(script);
      }
    });
    pending[flag] = promise;
    return promise;
  };
}

/** Loads several modules one after the other. */
export async function loadInOrder(loadScriptOnce, list) {
  for (const [flag, src] of list) await loadScriptOnce(flag, src);
  return true;
}
