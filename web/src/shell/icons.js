// Page statuses and the icon set shared by the workspace's surfaces.

export const STATUSES = [
  { id: "", label: "None" },
  { id: "brouillon", label: "Draft" },
  { id: "en-cours", label: "In progress" },
  { id: "fait", label: "Done" },
  { id: "archive", label: "Archived" },
];

export const ICONS = {
  page: "📄", lock: "🔒", hidden: "🙈", folder: "📁", star: "★", trash: "🗑", search: "⌕", plus: "+", close: "×",
};
