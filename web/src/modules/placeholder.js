// Thin stand-in for a feature module that this version does not ship yet. It sets its flag and
// answers its entry points with a short notice page, so opening the feature never fails.
const spec = __MODULE_SPEC__;

(function install() {
  const CV = window.CV;
  if (!CV || window[spec.flag]) return;
  window[spec.flag] = true;
  for (const name of spec.functions) {
    CV[name] = function notice() {
      if (spec.silent) return undefined;
      const body = CV.h("p", { className: "muted", text: `${spec.title} is not part of this version.` });
      return CV.openToolPage(spec.title, "", body);
    };
  }
})();
