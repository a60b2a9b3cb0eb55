// Names of the page statuses, keyed by the status id stored on the page ("" is "none").
export const STATUS_STRINGS = {
  en: { none: "None", brouillon: "Draft", "en-cours": "In progress", fait: "Done", archive: "Archived" },
  fr: { none: "Aucun", brouillon: "Brouillon", "en-cours": "En cours", fait: "Fait", archive: "Archivé" },
  es: { none: "Ninguno", brouillon: "Borrador", "en-cours": "En curso", fait: "Hecho", archive: "Archivado" },
  de: { none: "Keiner", brouillon: "Entwurf", "en-cours": "In Arbeit", fait: "Erledigt", archive: "Archiviert" },
  ja: { none: "なし", brouillon: "下書き", "en-cours": "進行中", fait: "完了", archive: "アーカイブ済み" },
};

/** The key of a status in the table. */
export const statusKey = (status) => String(status?.id || "none");

/** Every name a status has, in every language (what a search for it may be typed as). */
export const statusNames = (status) => Object.values(STATUS_STRINGS).map((column) => column[statusKey(status)]).filter(Boolean);
