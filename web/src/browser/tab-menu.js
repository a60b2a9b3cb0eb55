// The tab menu: entries are data ({ label, hint, when, run }); an entry shows when `when(tab)`
// holds (always when absent). Bulk closes go through closeTabs, which picks the tab that stays
// first and shows it once.
import { h } from "../shell/dom.js";
import * as S from "./state.js";
import { openFloating, placeInside } from "./overlay.js";
import { errorText } from "./siteinfo.js";

export function tabMenuEntries(p) {
  const { s } = p;
  const isGroup = (tab) => Boolean(tab.group);
  return [
    { label: s("menuNewRight"), run: (tab) => newTabRight(p, tab) },
    { label: s("menuReopen"), run: () => p.reopenLastClosed() },
    { label: s("menuSaveSession"), run: () => saveSessionPrompt(p) },
    { label: s("menuSplit"), run: (tab) => { if (p.copyTab(tab, { title: `${tab.title}${s("splitSuffix")}` })) p.setStatus(s("splitCreated")); } },
    { label: s("menuReload"), hint: "Ctrl+R", run: (tab) => { p.activate(tab.id); p.reloadActive(); } },
    { label: s("menuDuplicate"), run: (tab) => p.copyTab(tab) },
    { label: s("menuAddGroup"), when: (tab) => !isGroup(tab), run: (tab) => editGroup(p, tab) },
    { label: s("menuEditGroup"), when: isGroup, run: (tab) => editGroup(p, tab) },
    { label: s("menuToProject"), run: (tab) => tabsToProject(p, tab.id) },
    { label: s("menuToWorkspace"), run: async (tab) => {
      const answer = await p.ask(s("workspacePrompt"), { value: tab.workspace || "Default" });
      if (answer && answer.trim()) p.patchTab(tab.id, { workspace: answer.trim() });
    } },
    { label: s("menuCopyGroup"), run: (tab) => copyGroupLinks(p, tab) },
    { label: s("menuCloseDuplicates"), run: (tab) => p.closeTabs(S.duplicateIds(p.tabs.tabs).filter((id) => id !== tab.id), tab.id) },
    { label: s("menuSleep"), when: (tab) => !tab.hibernated, run: (tab) => p.toggleHibernate(tab.id) },
    { label: s("menuWake"), when: (tab) => tab.hibernated, run: (tab) => p.toggleHibernate(tab.id) },
    { label: s("menuPin"), when: (tab) => !tab.pinned, run: (tab) => p.patchTab(tab.id, { pinned: true }) },
    { label: s("menuUnpin"), when: (tab) => tab.pinned, run: (tab) => p.patchTab(tab.id, { pinned: false }) },
    { label: s("menuMute"), when: (tab) => !tab.muted, run: (tab) => setMuted(p, tab, true) },
    { label: s("menuUnmute"), when: (tab) => tab.muted, run: (tab) => setMuted(p, tab, false) },
    { label: s("menuClose"), hint: "Ctrl+W", run: (tab) => p.closeTab(tab.id) },
    { label: s("menuCloseOthers"), run: (tab) => p.closeTabs(p.tabs.tabs.map((t) => t.id).filter((id) => id !== tab.id), tab.id) },
    { label: s("menuCloseRight"), run: (tab) => {
      const at = p.tabs.tabs.findIndex((t) => t.id === tab.id);
      p.closeTabs(p.tabs.tabs.slice(at + 1).map((t) => t.id));
    } },
  ];
}

function newTabRight(p, tab) {
  if (!S.canAddTab(p.tabs.list)) return p.setStatus(p.s("tabLimit"));
  const fresh = S.newTab({ type: "start" }, p.opts());
  p.tabs.insert(fresh, tab.id);
  p.tabs.save();
  return p.activate(fresh.id);
}

function setMuted(p, tab, muted) {
  p.patchTab(tab.id, { muted });
  if (tab.type === "url") p.native("browser_tab_action", { tabId: tab.id, action: muted ? "mute" : "unmute" }).catch(() => {});
}

async function editGroup(p, tab) {
  const answer = await p.ask(p.s("groupName"), { value: tab.group || S.hostOf(tab.url) || p.s("groupDefault") });
  const name = String(answer ?? "").trim();
  if (!answer || !name) return;
  const current = p.tabs.find(tab.id);
  p.patchTab(tab.id, { group: name, groupColor: current?.groupColor || S.groupColor(name) });
}

async function saveSessionPrompt(p) {
  const answer = await p.ask(p.s("sessionName"), { value: p.s("sessionDefault", { when: new Date(p.now()).toLocaleString(p.CV.currentLang()) }) });
  if (!answer || !answer.trim()) return;
  const sessions = p.json.readJson(S.KEYS.sessions, [], { legacy: "", accept: Array.isArray }).slice(0, S.LIMITS.sessions);
  if (p.json.writeJson(S.KEYS.sessions, S.saveSession(sessions, answer, p.tabs.list, p.now()))) p.setStatus(p.s("sessionSaved"));
}

async function copyGroupLinks(p, tab) {
  const group = tab.group ? p.tabs.tabs.filter((t) => t.group === tab.group && t.type === "url") : [tab];
  const text = group.filter((t) => t.url).map((t) => `${t.title}\n${t.url}`).join("\n\n");
  try {
    await p.win.navigator.clipboard.writeText(text);
    p.setStatus(p.s("linksCopied", { n: group.length }));
  } catch {
    p.setStatus(p.s("copyFailed"));
  }
}

async function tabsToProject(p, id) {
  const { s, CV } = p;
  const tab = p.tabs.find(id);
  const members = p.tabs.tabs.filter((t) => t.type !== "start" && (tab.group ? t.group === tab.group : true));
  if (!members.length) return;
  const title = s("projectTitle", { name: tab.group || new Date(p.now()).toLocaleDateString(p.CV.currentLang()) });
  const esc = CV.escapeHtml;
  const todo = (text) => ({ type: "todo", text, checked: false });
  const blocks = [
    { type: "h1", text: esc(title) },
    { type: "p", text: esc(s("projectIntro", { n: members.length })) },
    { type: "h2", text: esc(s("projectSources")) },
    ...members.map((t) => {
      const safe = CV.safeHttpUrl(t.url);
      const link = safe ? `<a href="${esc(safe)}">${esc(t.title)}</a>` : esc(t.title);
      return todo(t.url ? `${link}<br><small>${esc(t.url)}</small>` : link);
    }),
    { type: "h2", text: esc(s("projectNotes")) },
    todo(esc(s("projectTodo1"))),
    todo(esc(s("projectTodo2"))),
    todo(esc(s("projectTodo3"))),
  ];
  try {
    await CV.createBlankPage({ title, tags: "browser,research,project", content: JSON.stringify(blocks) });
  } catch (error) {
    p.setStatus(errorText(error) || s("projectFailed"));
  }
}

export function installTabMenu(p) {
  function openTabMenu(id, x, y) {
    const tab = p.tabs.find(id);
    if (!tab) return null;
    const entries = tabMenuEntries(p).filter((entry) => !entry.when || entry.when(tab));
    return openFloating({
      win: p.win,
      acquire: p.acquire,
      className: "browser-tab-menu",
      build: (el, close) => {
        el.setAttribute("role", "menu");
        for (const entry of entries) {
          el.append(h("button", { className: "menu-item browser-menu-item", type: "button", attrs: { role: "menuitem" }, on: { click: () => { close(); entry.run(tab); } } },
            h("span", { text: entry.label }), entry.hint ? h("kbd", { text: entry.hint }) : null));
        }
      },
      place: (el) => placeInside(el, x, y, p.win, 8),
    });
  }

  function copyTab(tab, extra = {}) {
    if (!S.canAddTab(p.tabs.list)) {
      p.setStatus(p.s("tabLimit"));
      return null;
    }
    const now = p.now();
    const copy = S.normalizeTab({ ...tab, ...extra, id: S.newTabId(now, p.random), createdAt: now, updatedAt: now, hibernated: false }, p.opts());
    p.tabs.insert(copy, tab.id);
    p.tabs.save();
    p.activate(copy.id);
    return copy;
  }

  function reopenLastClosed() {
    if (!S.canAddTab(p.tabs.list)) return p.setStatus(p.s("tabLimit"));
    const result = S.reopenClosed(p.tabs.list, p.closed, p.opts());
    if (!result) return undefined;
    p.setClosed(result.closed);
    const reopened = result.list.activeId;
    p.tabs.insert(result.list.tabs.find((t) => t.id === reopened));
    p.tabs.save();
    p.activate(reopened);
    return reopened;
  }

  Object.assign(p, { openTabMenu, copyTab, reopenLastClosed });
}
