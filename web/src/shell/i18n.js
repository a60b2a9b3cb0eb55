// Interface language: a surface's own table (language column, then English, then the key), the
// language in use (the stored choice, else the system's, else English) and the static labels of
// the document.

export const UI_LANGUAGES = [
  { code: "fr", name: "Français" },
  { code: "en", name: "English" },
  { code: "es", name: "Español" },
  { code: "de", name: "Deutsch" },
  { code: "ja", name: "日本語" },
];

const CODES = new Set(UI_LANGUAGES.map((l) => l.code));
export const LANGUAGE_KEY = "cvInterfaceLanguage";
/** Announced on `document` with { lang } once the language changed; visible surfaces redraw. */
export const LANGUAGE_EVENT = "cv:language-changed";

/** Words several surfaces share, keyed by their English text (CV.t). */
export const DICTIONARIES = {
  en: {},
  fr: {
    "Design Studio": "Studio de design", "New page": "Nouvelle page", Settings: "Paramètres", Trash: "Corbeille", Home: "Accueil", Search: "Rechercher",
    "Sign in": "Se connecter", Marketplace: "Marketplace", Tools: "Outils", Untitled: "Sans titre", Collapse: "Réduire",
    "Quick capture": "Capture rapide", Save: "Enregistrer", Cancel: "Annuler", Delete: "Supprimer", Duplicate: "Dupliquer",
    Language: "Langue", Theme: "Thème", "Recent pages": "Pages récentes", "No pages yet": "Aucune page pour l'instant", Close: "Fermer",
  },
  es: {
    "Design Studio": "Estudio de diseño", "New page": "Nueva página", Settings: "Ajustes", Trash: "Papelera", Home: "Inicio", Search: "Buscar",
    "Sign in": "Iniciar sesión", Marketplace: "Tienda", Tools: "Herramientas", Untitled: "Sin título", Collapse: "Contraer",
    "Quick capture": "Captura rápida", Save: "Guardar", Cancel: "Cancelar", Delete: "Eliminar", Duplicate: "Duplicar",
    Language: "Idioma", Theme: "Tema", "Recent pages": "Páginas recientes", "No pages yet": "Aún no hay páginas", Close: "Cerrar",
  },
  de: {
    "Design Studio": "Designstudio", "New page": "Neue Seite", Settings: "Einstellungen", Trash: "Papierkorb", Home: "Start", Search: "Suchen",
    "Sign in": "Anmelden", Marketplace: "Marktplatz", Tools: "Werkzeuge", Untitled: "Ohne Titel", Collapse: "Einklappen",
    "Quick capture": "Schnellnotiz", Save: "Speichern", Cancel: "Abbrechen", Delete: "Löschen", Duplicate: "Duplizieren",
    Language: "Sprache", Theme: "Design", "Recent pages": "Letzte Seiten", "No pages yet": "Noch keine Seiten", Close: "Schließen",
  },
  ja: {
    "Design Studio": "デザインスタジオ", "New page": "新しいページ", Settings: "設定", Trash: "ゴミ箱", Home: "ホーム", Search: "検索",
    "Sign in": "サインイン", Marketplace: "マーケットプレイス", Tools: "ツール", Untitled: "無題", Collapse: "折りたたむ",
    "Quick capture": "クイックキャプチャ", Save: "保存", Cancel: "キャンセル", Delete: "削除", Duplicate: "複製",
    Language: "言語", Theme: "テーマ", "Recent pages": "最近のページ", "No pages yet": "まだページがありません", Close: "閉じる",
  },
};

export const normalizeLanguage = (code) => (CODES.has(code) ? code : "en");

/**
 * The language in use: the stored choice when it is one of ours, else the system's language
 * ("fr-CA" → "fr") when we have it, else English.
 */
export function resolveLanguage(stored, systemLanguages = []) {
  if (CODES.has(stored)) return stored;
  for (const tag of [].concat(systemLanguages || [])) {
    const code = String(tag || "").toLowerCase().split(/[-_]/)[0];
    if (CODES.has(code)) return code;
  }
  return "en";
}

/** The window's system languages, most wanted first. */
export const systemLanguages = (win) => {
  const nav = win?.navigator;
  if (!nav) return [];
  return [...(Array.isArray(nav.languages) ? nav.languages : []), nav.language].filter(Boolean);
};

export function translate(lang, key) {
  const dict = DICTIONARIES[normalizeLanguage(lang)];
  if (dict && Object.prototype.hasOwnProperty.call(dict, key)) return dict[key];
  return key;
}

/**
 * Puts the current words on elements that carry a table key: data-i18n (text), data-i18n-title
 * (title, and aria-label when the element has one), data-i18n-placeholder (placeholder, and
 * aria-label likewise) and data-i18n-aria (aria-label only). `t(key)` looks the key up.
 */
export function translateDom(root, t) {
  // An element given as the root is translated too, not only what it holds.
  const all = (selector) => [...(root.matches?.(selector) ? [root] : []), ...root.querySelectorAll(selector)];
  for (const el of all("[data-i18n]")) el.textContent = t(el.getAttribute("data-i18n"));
  for (const [attr, target] of [["data-i18n-title", "title"], ["data-i18n-placeholder", "placeholder"]]) {
    for (const el of all(`[${attr}]`)) {
      const text = t(el.getAttribute(attr));
      el.setAttribute(target, text);
      if (el.hasAttribute("aria-label") && !el.hasAttribute("data-i18n-aria")) el.setAttribute("aria-label", text);
    }
  }
  for (const el of all("[data-i18n-aria]")) el.setAttribute("aria-label", t(el.getAttribute("data-i18n-aria")));
}

/**
 * A surface's string table: `{ en: { key: text }, fr: {...}, ... }`. `en` is the fallback column
 * and holds every key; other columns hold what they translate. The returned function looks a key
 * up in the current language, then in `en`, then shows the key; `{name}` is replaced by vars.name.
 */
export function createStrings(table, currentLang = () => "en") {
  const s = (key, vars) => {
    const lang = currentLang();
    const column = table[lang];
    let text = column && Object.prototype.hasOwnProperty.call(column, key) ? column[key]
      : table.en && Object.prototype.hasOwnProperty.call(table.en, key) ? table.en[key] : key;
    if (vars) text = text.replace(/\{(\w+)\}/g, (m, name) => (Object.prototype.hasOwnProperty.call(vars, name) ? String(vars[name]) : m));
    return text;
  };
  s.table = table;
  return s;
}
