// The extension store ("vantrel://extensions"): the catalogue with its views (discover,
// installed, my publications), the details dialog, trying and installing, and the local test lab.
import { h, clear } from "../../shell/dom.js";
import { createStrings } from "../../shell/i18n.js";
import * as E from "../home/extensions.js";
import { EXTENSION_STRINGS } from "../home/extensions-strings.js";
import { hostOf } from "../state.js";
import { errorText } from "../siteinfo.js";

export function installExtensionsPage(p) {
  const t = createStrings(EXTENSION_STRINGS, () => p.CV.currentLang());
  let view = "discover";
  let entries = null;
  let loadError = "";
  let loading = null;
  let me = null;
  let lab = null;

  const installed = () => E.normalizeInstalled(p.json.readJson(E.INSTALLED_KEY, [], { legacy: "" }));
  const saveInstalled = (list) => p.json.writeJson(E.INSTALLED_KEY, list);
  const apiAddress = (path) => new URL(path, p.desktop?.apiOrigin || p.win.location.origin).href;

  /** Loads the catalogue once per document (the official entries need nothing). */
  function load() {
    if (loading) return loading;
    loading = (async () => {
      try {
        const api = p.CV.api;
        const [apps, account] = await Promise.all([api.marketplaceApps(), api.me().catch(() => null)]);
        if (apps && apps.error) throw new Error(apps.error);
        entries = E.catalogue(apps);
        me = account && account.user ? account.user : null;
      } catch (error) {
        entries = E.catalogue([]);
        loadError = errorText(error) || String(error);
      }
      if (p.tabs.active().type === "extensions" && p.mode !== "native") renderExtensions();
    })();
    return loading;
  }

  const isMine = (entry) => Boolean(me && !entry.official && entry.owner_id && String(me.id) === entry.owner_id);
  const description = (entry) => (entry.descKey ? t(entry.descKey) : entry.description) || t("noDescription");
  const sizeLabel = (entry) => E.sizeText(entry.size) || t("runsOnSite");
  const securityLabel = (entry) => `${t(E.SECURITY_KEYS[entry.security_status])} · ${entry.security_score}/100`;

  function report(text) {
    p.setStatus(text);
    p.CV.toast(text);
  }

  // ---------- actions ----------

  async function tryEntry(entry) {
    if (!entry.official) {
      p.openUrl(apiAddress(`/api/marketplace/apps/${encodeURIComponent(entry.id)}/sandbox`));
      return;
    }
    const web = p.tabs.tabs.filter((tab) => tab.type === "url" && tab.url).sort((a, b) => b.updatedAt - a.updatedAt)[0];
    if (!web || !p.isDesktop) {
      report(t("needWebPage"));
      return;
    }
    p.activate(web.id);
    try {
      await p.native("browser_run_official_extension", { tabId: web.id, extensionId: entry.command });
      p.setStatus(t("ran", { name: entry.title, host: hostOf(web.url) || web.url }));
    } catch (error) {
      p.setStatus(errorText(error));
    }
  }

  function toggleInstall(entry) {
    const list = installed();
    if (list.some((e) => e.id === entry.id)) {
      saveInstalled(E.uninstall(list, entry.id));
      report(t("removed", { name: entry.title }));
    } else if (!E.canInstall(entry)) {
      report(t("installBlocked"));
      return;
    } else {
      saveInstalled(E.install(list, entry, p.now()));
      report(t("installed", { name: entry.title }));
    }
    renderExtensions();
  }

  function showDetails(entry) {
    const fact = (label, value) => h("div", { className: "ext-fact" }, h("span", { className: "muted", text: label }), h("strong", { text: value }));
    const perms = entry.official ? [t("permActivePage")] : entry.permissions;
    const body = h("div", { className: "ext-details" },
      h("div", { className: "tool-kicker", text: entry.official ? t("detailsOfficial") : t("detailsCommunity") }),
      h("h3", { text: entry.title }),
      h("p", { text: description(entry) }),
      h("div", { className: "ext-facts" },
        fact(t("security"), securityLabel(entry)),
        fact(t("size"), sizeLabel(entry)),
        fact(t("votes"), `${entry.rating.toFixed(1)} ★ (${entry.rating_count})`),
        fact(t("author"), entry.author_name || t("creator"))),
      h("h4", { text: t("permissions") }),
      perms.length ? h("ul", {}, ...perms.map((x) => h("li", { text: x }))) : h("p", { className: "muted", text: t("noPermissions") }),
      h("p", { className: "muted ext-pipeline", text: t("pipeline") }),
      entry.digest ? h("div", { className: "ext-report" }, h("h4", { text: t("report") }), h("code", { text: t("digest", { digest: entry.digest }) })) : null,
      h("div", { className: "modal-actions" }, h("button", { className: "btn", type: "button", text: t("close"), on: { click: () => p.CV.closeModal() } })));
    p.CV.showModal(body, { className: "ext-details-modal" });
  }

  // ---------- cards and views ----------

  function card(entry, installedIds) {
    const isInstalled = installedIds.has(entry.id);
    const actions = [
      h("button", { className: "btn small", type: "button", text: t("details"), on: { click: () => showDetails(entry) } }),
      h("button", {
        className: `btn small${isInstalled ? "" : " primary"}`, type: "button", text: isInstalled ? t("remove") : t("install"),
        disabled: !isInstalled && !E.canInstall(entry), on: { click: () => toggleInstall(entry) },
      }),
      h("button", { className: "btn small", type: "button", text: t("try"), disabled: !E.canTry(entry), on: { click: () => tryEntry(entry) } }),
    ];
    if (!entry.official) {
      actions.push(h("button", { className: "btn small", type: "button", text: t("downloadZip"), on: { click: () => p.openUrl(apiAddress(`/api/marketplace/apps/${encodeURIComponent(entry.id)}/download`), { newTab: true }) } }));
    }
    return h("article", { className: `ext-card ext-${entry.security_status}`, dataset: { extension: entry.id } },
      h("div", { className: "ext-card-head" },
        h("span", { className: `ext-badge${entry.official ? " official" : ""}`, text: entry.official ? t("official") : t("community") }),
        isMine(entry) ? h("span", { className: "ext-badge mine", text: t("yours") }) : null),
      h("h3", { text: entry.title }),
      h("div", { className: "muted ext-author", text: t("by", { author: entry.author_name || t("creator") }) }),
      h("p", { className: "ext-desc", text: description(entry) }),
      h("div", { className: "ext-meta" },
        h("span", { className: `ext-security ${entry.security_status}`, text: securityLabel(entry) }),
        h("span", { text: `${entry.rating.toFixed(1)} ★ (${entry.rating_count})` }),
        h("span", { text: sizeLabel(entry) })),
      h("div", { className: "ext-actions" }, ...actions));
  }

  function renderExtensions() {
    const stage = p.els.stage;
    clear(stage);
    if (!entries) load();
    const list = entries || E.OFFICIAL;
    const installedList = installed();
    const installedIds = new Set(installedList.map((e) => e.id));
    const mine = list.filter(isMine);
    const shownInstalled = list.filter((e) => installedIds.has(e.id));
    const views = [["discover", t("viewDiscover", { n: list.length })], ["installed", t("viewInstalled", { n: installedList.length })], ["mine", t("viewMine", { n: mine.length })], ["lab", t("viewLab")]];
    const tabs = h("div", { className: "browser-settings-filters", attrs: { role: "tablist" } },
      ...views.map(([id, label]) => h("button", {
        className: `chip${view === id ? " active" : ""}`, type: "button", text: label, dataset: { view: id }, attrs: { role: "tab", "aria-selected": String(view === id) },
        on: { click: () => {
          view = id;
          renderExtensions();
        } },
      })));
    let body;
    if (view === "lab") body = labView();
    else {
      const shown = view === "installed" ? shownInstalled : view === "mine" ? mine : list;
      const empty = view === "installed" ? t("emptyInstalled") : view === "mine" ? (me ? t("emptyMine") : t("signedOut")) : "";
      body = h("div", { className: "ext-grid" }, ...shown.map((e) => card(e, installedIds)));
      if (!shown.length) body = h("p", { className: "muted browser-internal-empty", text: empty });
    }
    const note = !entries ? h("p", { className: "muted ext-loading", text: t("loading") }) : loadError ? h("p", { className: "muted ext-loading", text: t("loadFailed", { error: loadError }) }) : null;
    p.drawInternal("extensions", h("div", { className: "browser-page browser-internal ext-page" },
      p.internalHeader({ icon: "🧩", kicker: t("kicker"), title: t("title"), intro: t("intro"), count: list.length, countLabel: t("count") }),
      tabs, note, body));
  }

  // ---------- local test lab ----------

  function labView() {
    const input = h("input", { type: "file", className: "hidden", multiple: true, attrs: { webkitdirectory: "", directory: "" } });
    input.addEventListener("change", () => readFolder([...(input.files || [])]));
    const pick = h("button", { className: "btn primary", type: "button", text: t("labPick"), on: { click: () => input.click() } });
    const section = h("section", { className: "browser-settings-section ext-lab" },
      h("h3", { text: t("labTitle") }),
      h("p", { className: "muted", text: t("labIntro") }),
      h("div", { className: "browser-setting-actions" }, pick, input));
    if (lab?.reading) section.append(h("p", { className: "muted", text: t("labReading") }));
    if (lab?.result) section.append(labResult(lab.result, lab.preview));
    return section;
  }

  async function readFolder(fileList) {
    lab = { reading: true };
    renderExtensions();
    const files = [];
    for (const file of fileList.slice(0, E.LAB_MAX_FILES + 1)) {
      const entry = { path: file.webkitRelativePath || file.name, name: file.name, size: file.size, text: null };
      if (E.isLabText(entry)) {
        try {
          entry.text = await file.text();
        } catch {
          entry.text = null;
        }
      }
      files.push(entry);
    }
    // Files beyond the limit only count.
    for (const file of fileList.slice(E.LAB_MAX_FILES + 1)) files.push({ path: file.name, name: file.name, size: file.size, text: null });
    const result = E.inspectFolder(files);
    lab = { result, preview: result.blocked ? "" : E.previewDocument(files, p.win.DOMParser) };
    renderExtensions();
  }

  function labResult(result, preview) {
    const level = { blocked: "labBlockedLevel", warning: "labWarningLevel", info: "labInfoLevel" };
    const out = h("div", { className: `ext-lab-result ${result.blocked ? "refused" : "ready"}` },
      h("h4", { text: result.blocked ? t("labRefused") : t("labReady") }),
      h("p", { className: "muted", text: t("labSummary", { files: result.files, size: E.sizeText(result.bytes) || "0 KB", name: result.name || t("labNoNameShort") }) }));
    if (!result.findings.length) out.append(h("p", { className: "ext-finding clean" }, h("strong", { text: t("labClean") }), " ", t("labCleanText")));
    for (const f of result.findings) {
      out.append(h("p", { className: `ext-finding ${f.level}` }, h("strong", { text: t(level[f.level]) }), " ", t(f.key, f.vars)));
    }
    if (preview) {
      // Untrusted markup: its own origin, no access to the workspace; scripts are blocked by the content policy.
      const frame = h("iframe", { className: "ext-preview", title: t("labPreview"), attrs: { sandbox: "allow-scripts allow-forms", referrerpolicy: "no-referrer" } });
      frame.srcdoc = preview;
      out.append(h("h4", { text: t("labPreview") }), h("p", { className: "muted", text: t("labPreviewNote") }), frame);
    }
    return out;
  }

  Object.assign(p, { renderExtensions });
}
