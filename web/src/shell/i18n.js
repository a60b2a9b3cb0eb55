// Interface language: dictionary of the language, then English, then the key itself.

export const UI_LANGUAGES = [
  { code: "fr", name: "Français" },
  { code: "en", name: "English" },
  { code: "es", name: "Español" },
  { code: "de", name: "Deutsch" },
  { code: "ja", name: "日本語" },
];

export const DICTIONARIES = {
  en: {},
  fr: {
    "Design Studio": "Studio de design", "New page": "Nouvelle page", Settings: "Paramètres", Trash: "Corbeille", Home: "Accueil", Search: "Rechercher",
    "Sign in": "Se connecter", Marketplace: "Marketplace", Tools: "Outils", Untitled: "Sans titre", Collapse: "Réduire",
    "Quick capture": "Capture rapide", Save: "Enregistrer", Cancel: "Annuler", Delete: "Supprimer", Duplicate: "Dupliquer",
    Language: "Langue", Theme: "Thème", "Recent pages": "Pages récentes", "No pages yet": "Aucune page pour l'instant",
  },
  es: {
    "Design Studio": "Estudio de diseño", "New page": "Nueva página", Settings: "Ajustes", Trash: "Papelera", Home: "Inicio", Search: "Buscar",
    "Sign in": "Iniciar sesión", Tools: "Herramientas", Untitled: "Sin título", Save: "Guardar", Cancel: "Cancelar",
    Delete: "Eliminar", Duplicate: "Duplicar", Language: "Idioma", Theme: "Tema",
  },
  de: {
    "Design Studio": "Designstudio", "New page": "Neue Seite", Settings: "Einstellungen", Trash: "Papierkorb", Home: "Start", Search: "Suchen",
    "Sign in": "Anmelden", Tools: "Werkzeuge", Untitled: "Ohne Titel", Save: "Speichern", Cancel: "Abbrechen",
    Delete: "Löschen", Duplicate: "Duplizieren", Language: "Sprache", Theme: "Design",
  },
  ja: {
    "Design Studio": "デザインスタジオ", "New page": "新しいページ", Settings: "設定", Trash: "ゴミ箱", Home: "ホーム", Search: "検索",
    "Sign in": "サインイン", Tools: "ツール", Untitled: "無題", Save: "保存", Cancel: "キャンセル",
    Delete: "削除", Duplicate: "複製", Language: "言語", Theme: "テーマ",
  },
};

export const normalizeLanguage = (code) => (DICTIONARIES[code] && code !== undefined ? code : "en");

export function translate(lang, key) {
  const dict = DICTIONARIES[normalizeLanguage(lang)];
  if (dict && Object.prototype.hasOwnProperty.call(dict, key)) return dict[key];
  if (Object.prototype.hasOwnProperty.call(DICTIONARIES.en, key)) return DICTIONARIES.en[key];
  return key;
}

/** Translates elements marked data-i18n (text) and data-i18n-title / data-i18n-placeholder. */
export function translateDom(root, t) {
  for (const el of root.querySelectorAll("[data-i18n]")) el.textContent = t(el.getAttribute("data-i18n"));
  for (const el of root.querySelectorAll("[data-i18n-title]")) el.setAttribute("title", t(el.getAttribute("data-i18n-title")));
  for (const el of root.querySelectorAll("[data-i18n-placeholder]")) el.setAttribute("placeholder", t(el.getAttribute("data-i18n-placeholder")));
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
