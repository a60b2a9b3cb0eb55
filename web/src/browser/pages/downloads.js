// The downloads page ("vantrel://downloads"): refused downloads, managed downloads into
// quarantine, their progress, scan and release.
import { h, clear } from "../../shell/dom.js";
import * as D from "../downloads.js";
import { errorText } from "../siteinfo.js";

/** Rows a previous session left in flight: their download ended with that session. */
export function interruptedRows(rows, message) {
  return rows.map((row) => (["starting", "downloading", "paused"].includes(row.state) ? { ...row, state: "error", message, reason: message } : row));
}

export function installDownloadsPage(p) {
  const { s } = p;
  let downloadsQuery = "";
  let scanner = null;
  let scannerAsked = false;
  let drawScanner = null;

  function renderDownloads() {
    if (!p.els) return;
    const stage = p.els.stage;
    const keepFocus = p.doc.activeElement?.classList?.contains("downloads-search");
    clear(stage);
    stage.append(p.internalNav("downloads"));
    const rows = p.memory.blocked;
    const search = h("input", { className: "downloads-search", type: "search", value: downloadsQuery, placeholder: s("dlSearch"), attrs: { "aria-label": s("dlSearch") } });
    search.addEventListener("input", () => {
      downloadsQuery = search.value;
      renderDownloads();
    });
    const clearBtn = h("button", { className: "btn", type: "button", text: s("dlClear"), disabled: !rows.length });
    clearBtn.addEventListener("click", async () => {
      if (!(await p.confirm(s("dlClearAsk"), { okText: s("dlClearOk"), cancelText: s("cancel") }))) return;
      p.setMemory({ ...p.memory, blocked: [] });
      renderDownloads();
    });
    const visible = D.filterRows(rows, downloadsQuery);
    const listEl = h("div", { className: "downloads-list" });
    if (!visible.length) {
      listEl.append(h("div", { className: "downloads-empty" },
        h("strong", { text: s("dlEmpty") }),
        h("p", { className: "muted", text: s("dlEmptyHint") })));
    }
    for (const row of visible) listEl.append(downloadRow(row));
    stage.append(h("div", { className: "browser-page downloads-page" },
      h("header", { className: "downloads-head" },
        h("div", {},
          h("div", { className: "tool-kicker", text: s("dlKicker") }),
          h("h2", { text: s("dlTitle") }),
          h("p", { className: "muted", text: s("dlIntro") })),
        h("div", { className: "downloads-count" }, h("strong", { text: String(rows.length) }), h("span", { text: s("dlCount") }))),
      h("div", { className: "downloads-banner" },
        h("strong", { text: s("dlBanner") }),
        h("span", { text: s("dlBannerText") }),
        h("span", { className: "chip", text: s("dlLocal") })),
      p.isDesktop ? scannerBox() : "",
      h("div", { className: "downloads-tools" }, search, clearBtn),
      h("section", {},
        h("div", { className: "downloads-section-head" },
          h("div", {}, h("h3", { text: s("dlActivity") }), h("p", { className: "muted", text: s("dlActivityHint") })),
          h("span", { className: "downloads-section-count", text: String(visible.length) })),
        listEl)));
    p.setDownloadsSeen?.();
    if (!scannerAsked) {
      scannerAsked = true;
      refreshScanner();
    }
    if (keepFocus) {
      search.focus();
      search.setSelectionRange?.(search.value.length, search.value.length);
    }
  }

  function downloadRow(row) {
    const { name, line, percent } = D.rowText(row, s);
    const bar = h("div", { className: "downloads-bar" }, h("span", { style: `width:${percent}%` }));
    const buttons = D.rowActions(row).map((action) => {
      const btn = h("button", { className: `btn small${action === "remove" ? " danger" : ""}`, type: "button", text: s(D.ACTION_KEYS[action]), dataset: { action } });
      if (action === "release" && !D.canRelease(row)) {
        btn.disabled = true;
        btn.title = s("dlReleaseNeedsScan");
      }
      btn.addEventListener("click", () => downloadAction(row.id, action));
      return btn;
    });
    const extra = [];
    const scan = D.scanText(row, s);
    if (scan) extra.push(h("div", { className: `downloads-scan muted scan-${String(row.scan_status).replace(/[^a-z_]/gi, "")}`, text: scan }));
    const state = D.shownState(row);
    const clean = D.stateIcon(row) === "✓";
    return h("article", { className: `downloads-row state-${String(state || "").replace(/[^a-z_]/gi, "")}${clean ? " scan-clean" : ""}`, dataset: { id: String(row.id ?? "") } },
      h("span", { className: "downloads-icon", text: D.stateIcon(row) }),
      h("div", { className: "downloads-main" },
        h("strong", { className: "downloads-name", text: name }),
        h("div", { className: "downloads-url muted", text: String(row.url ?? "") }),
        bar,
        h("div", { className: "downloads-line", text: line }),
        ...extra),
      h("div", { className: "downloads-state" }, h("span", { className: "downloads-label", text: D.stateLabel(state, s) }), h("span", { text: `${percent}%` })),
      h("div", { className: "downloads-actions" }, ...buttons));
  }

  /** The scanner's state above the rows: what was found and, when something is missing, what to do. */
  function scannerBox() {
    const box = h("div", { className: "downloads-scanner" });
    const draw = () => {
      clear(box);
      const { ok, summary, advice } = D.scannerStateText(scanner, s);
      box.classList.toggle("warn", !ok);
      const recheck = h("button", { className: "btn small", type: "button", text: s("scannerRecheck") });
      recheck.addEventListener("click", () => refreshScanner());
      box.append(h("strong", { text: s("scannerTitle") }), h("span", { className: "downloads-scanner-summary", text: summary }), recheck);
      if (advice) box.append(h("p", { className: "downloads-scanner-advice", text: advice }));
    };
    drawScanner = draw;
    draw();
    return box;
  }

  async function refreshScanner() {
    if (!p.isDesktop) return;
    try {
      scanner = await p.native("scanner_status");
    } catch (error) {
      scanner = null;
      if (!p.unknownCommand(error)) p.setStatus(errorText(error));
    }
    drawScanner?.();
  }

  const rowById = (id) => p.memory.blocked.find((r) => r.id === id);
  const patchRow = (id, patch) => {
    p.setMemory({ ...p.memory, blocked: D.patchRow(p.memory.blocked, id, patch) });
    downloadsChanged();
  };

  async function downloadAction(id, action) {
    const row = rowById(id);
    if (!row) return;
    if (action === "remove") {
      p.setMemory({ ...p.memory, blocked: p.memory.blocked.filter((r) => r.id !== id) });
      renderDownloads();
      return;
    }
    if (!p.isDesktop) return;
    if (action === "start") {
      if (D.guardRefuses(row)) return;
      patchRow(id, { state: "starting", message: D.START_MESSAGE, reason: D.START_MESSAGE });
      try {
        await p.native("browser_start_managed_download", { id, input: row.url });
      } catch (error) {
        const text = errorText(error);
        patchRow(id, { state: "error", message: text, reason: text });
      }
    } else if (action === "pause" || action === "resume" || action === "cancel") {
      try {
        await p.native("browser_control_managed_download", { id, action });
      } catch (error) {
        p.setStatus(errorText(error));
      }
    } else if (action === "scan") {
      p.setStatus(s("dlScanning"), { sticky: true });
      try {
        const report = await p.native("scan_local_file", { path: row.path });
        const scanned = { scan_status: String(report?.status ?? ""), scan_path: row.path, scan_exit_code: report?.exit_code ?? null, scan_output: [...String(report?.output ?? "")].slice(0, 600).join("") };
        patchRow(id, scanned);
        p.setStatus(s("dlScanDone", { verdict: D.scanText(scanned, s) }));
      } catch (error) {
        p.setStatus(errorText(error));
      }
    } else if (action === "release") {
      if (!D.canRelease(row)) return;
      const folder = await chooseFolder(row);
      if (!folder) return;
      try {
        const result = await p.native("release_quarantined_file", { path: row.path, destinationDir: folder });
        const released = String(result?.released_path ?? "");
        patchRow(id, { state: "released", released_path: released, release_dir: folder });
        p.setStatus(s("dlReleaseDone", { path: released }));
      } catch (error) {
        p.setStatus(errorText(error));
      }
    } else if (action === "open") {
      try {
        await p.native("open_folder", { path: row.release_dir });
      } catch (error) {
        p.setStatus(errorText(error));
      }
    }
  }

  /**
   * The release folder: the desktop's folder chooser, opened on the last folder used or the user's
   * Downloads folder. Where no chooser can be shown, a prompt filled with that folder.
   */
  async function chooseFolder(row) {
    let start = row.release_dir || "";
    if (!start) {
      try {
        start = String((await p.native("default_download_folder")) || "");
      } catch {
        start = "";
      }
    }
    try {
      const picked = await p.native("choose_folder", { title: s("dlReleaseTitle"), start });
      return picked ? String(picked) : null;
    } catch {
      const typed = await p.ask(s("dlReleaseFolder"), { value: start });
      return typed && typed.trim() ? typed.trim() : null;
    }
  }

  /** Redraws the page when it is the one shown. */
  function downloadsChanged() {
    if (p.tabs.active().type === "downloads" && p.mode === "page") renderDownloads();
  }

  // Native downloads do not survive the program: rows still in flight belong to a closed session.
  const settled = interruptedRows(p.memory.blocked, s("dlInterrupted"));
  if (settled.some((row, i) => row !== p.memory.blocked[i])) p.setMemory({ ...p.memory, blocked: settled });

  Object.assign(p, { renderDownloads, downloadAction, downloadsChanged });
}
