// Look settings: theme, density, motion, accent, zoom and fonts.

export const THEMES = ["dark", "light", "nord", "dracula", "sepia", "amoled"];
export const FONT_PRESETS = {
  system: 'system-ui, -apple-system, "Segoe UI", Roboto, sans-serif',
  inter: 'Inter, system-ui, -apple-system, "Segoe UI", sans-serif',
  serif: 'Literata, Georgia, "Times New Roman", serif',
  mono: '"JetBrains Mono", ui-monospace, Consolas, monospace',
  rounded: 'Nunito, "Segoe UI Rounded", system-ui, sans-serif',
  editorial: 'Literata, "Iowan Old Style", Georgia, serif',
};

export const normalizeTheme = (value) => (THEMES.includes(value) ? value : "dark");
export const nextTheme = (value) => THEMES[(THEMES.indexOf(normalizeTheme(value)) + 1) % THEMES.length];

export function clampZoom(value) {
  const n = Number(value);
  if (!Number.isFinite(n) || value === null || value === "") return 100;
  return Math.min(130, Math.max(80, Math.round(n)));
}

/** Everything applyTheme writes, computed from the stored settings. */
export function lookSettings(get) {
  const accent = get("accent") || "#7aa2f7";
  const hasUserFont = Boolean(get("userFontUrl"));
  let baseFont = get("baseFont") || "system";
  if (baseFont === "custom" && !hasUserFont) baseFont = "system";
  const fontUi = baseFont === "custom" ? `UserFont, ${FONT_PRESETS.system}` : FONT_PRESETS[baseFont] || FONT_PRESETS.system;
  return {
    theme: normalizeTheme(get("theme") || "dark"),
    density: get("density") === "compact" ? "compact" : "normal",
    motion: get("motion") === "off" ? "off" : "on",
    accent,
    accentDim: `${accent}24`,
    zoom: clampZoom(get("zoom") ?? 100),
    userCss: get("userCss") || "",
    fontUi,
    userFontUrl: hasUserFont ? get("userFontUrl") : "",
  };
}

const FONT_FILES = { Inter: "inter", "JetBrains Mono": "jetbrains-mono", Literata: "literata", Nunito: "nunito" };

/** @font-face rules of the preset fonts shipped with the app; a face downloads only when used. */
export function presetFontFaces(base = "/assets/fonts/") {
  const rules = [];
  for (const [family, file] of Object.entries(FONT_FILES)) {
    for (const weight of [400, 700]) {
      rules.push(`@font-face{font-family:"${family}";font-style:normal;font-weight:${weight};font-display:swap;src:url("${base}${file}-latin-${weight}-normal.woff2") format("woff2")}`);
    }
  }
  return rules.join("\n");
}

/** CV.applyTheme and CV.cycleTheme over the look settings in storage. */
export function installLook(ctx) {
  const { CV, doc, $ } = ctx;
  CV.applyTheme = function applyTheme() {
    const look = lookSettings((key) => ctx.storage.readText(key));
    const root = doc.documentElement;
    root.setAttribute("data-theme", look.theme);
    root.setAttribute("data-density", look.density);
    root.setAttribute("data-motion", look.motion);
    root.style.setProperty("--accent", look.accent);
    root.style.setProperty("--accent-dim", look.accentDim);
    root.style.fontSize = `${look.zoom}%`;
    root.style.setProperty("--font-ui", look.fontUi);
    const userCss = $("userCss");
    if (userCss) userCss.textContent = look.userCss;
    const fonts = $("presetFonts");
    // The preset fonts ship with the app; a missing file falls back to the system fonts.
    if (fonts) {
      const face = look.userFontUrl ? `\n@font-face{font-family:"UserFont";src:url(${JSON.stringify(look.userFontUrl)});font-display:swap}` : "";
      fonts.textContent = presetFontFaces() + face;
    }
    return look;
  };

  CV.cycleTheme = function cycleTheme() {
    const next = nextTheme(ctx.storage.readText("theme"));
    ctx.storage.writeText("theme", next);
    CV.applyTheme();
    ctx.toast(`${ctx.t("Theme")}: ${next}`);
  };

  // An imported font is kept as a data address and chosen as the base font.
  $("fontInput")?.addEventListener("change", (e) => {
    const file = e.target.files[0];
    if (!file) return;
    const reader = new ctx.win.FileReader();
    reader.onload = () => {
      if (!ctx.storage.writeText("userFontUrl", String(reader.result))) return;
      ctx.storage.writeText("userFontName", file.name);
      ctx.storage.writeText("baseFont", "custom");
      CV.applyTheme();
    };
    reader.readAsDataURL(file);
    e.target.value = "";
  });
}
