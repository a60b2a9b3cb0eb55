// Import: Markdown and text files (one page each), a folder of them, or a workspace backup.
import { registerFeature } from "../shell/features.js";
import { notionImportEntry } from "./notion.js";
import { IMPORT_STRINGS } from "./import-strings.js";

export function installImport(ctx) {
  const { CV, h, $ } = ctx;
  const s = ctx.strings(IMPORT_STRINGS);

  CV.openImportHub = function openImportHub() {
    const choice = (label, note, input) => h("button", { className: "menu-item", on: { click: () => { CV.closeModal(); $(input)?.click(); } } },
      h("strong", { text: label }), h("span", { className: "muted", text: ` ${note}` }));
    CV.showModal(h("div", { className: "menu-list" },
      h("h3", { text: s("title") }),
      choice(s("files"), s("filesNote"), "importInput"),
      choice(s("folder"), s("folderNote"), "folderInput"),
      choice(s("backup"), s("backupNote"), "jsonInput"),
      notionImportEntry(ctx)), { className: "menu" });
  };

  async function importBackup(file) {
    let data;
    try {
      data = JSON.parse(await file.text());
    } catch {
      ctx.toast(s("notBackup"));
      return;
    }
    if (!Array.isArray(data?.pages)) {
      ctx.toast(s("notBackup"));
      return;
    }
    const result = await CV.api.importJson(data);
    await CV.loadTree();
    const kept = result.skipped ? s("kept", { n: result.skipped }) : "";
    ctx.toast(`${s("imported", { n: result.imported })}${kept}`);
  }

  async function importFiles(files) {
    const items = [];
    for (const file of files) {
      if (/\.(md|markdown|txt)$/i.test(file.name)) items.push({ name: file.name, markdown: await file.text() });
    }
    if (!items.length) {
      ctx.toast(s("chooseFiles"));
      return;
    }
    const result = await CV.api.import(items);
    await CV.loadTree();
    ctx.toast(s("imported", { n: result.created }));
  }

  for (const id of ["importInput", "folderInput"]) {
    $(id)?.addEventListener("change", (e) => {
      importFiles([...e.target.files]).catch((error) => ctx.reportError(error?.message || String(error)));
      e.target.value = "";
    });
  }
  $("jsonInput")?.addEventListener("change", (e) => {
    const file = e.target.files[0];
    if (file) importBackup(file).catch((error) => ctx.reportError(error?.message || String(error)));
    e.target.value = "";
  });
}

registerFeature({ name: "import", install: installImport });
