// Thin stand-in for a feature module that this version does not ship yet. It sets its flag and
// answers its entry points with a short notice page, so opening the feature never fails.
const info = __MODULE_INFO__;

(function install() {
  const CV = window.CV;
  if (!CV || window[info.flag]) return;
  window[info.flag] = true;
  for (const name of info.functions) {
    CV[name] = function notice() {
      if (info.silent) return undefined;
      const body = CV.h("p", { className: "muted", text: `${info.title} is not part of this version.` });
      return CV.openToolPage(info.title, "", body);
    };
  }
})();
