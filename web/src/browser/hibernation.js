// Hibernation: idle web tabs give their native view back to save memory.
import * as S from "./state.js";

export function installHibernation(p) {
  let started = false;

  function hibernateIdle() {
    const settings = S.panelSettings(p.storage);
    if (!p.isDesktop || !settings.autoHibernate) return [];
    const ids = S.tabsToHibernate(p.tabs.list, p.now(), settings.autoHibernateMinutes);
    if (!ids.length) return ids;
    for (const id of ids) {
      p.tabs.patch(id, { hibernated: true });
      p.closeNativeView(id);
    }
    p.tabs.save();
    return ids;
  }

  function startHibernation() {
    if (started) return;
    started = true;
    p.win.setTimeout(() => {
      hibernateIdle();
      p.win.setInterval(hibernateIdle, 60000);
    }, 3000);
  }

  function toggleHibernate(id) {
    const tab = p.tabs.find(id);
    if (!tab) return;
    if (tab.hibernated) {
      p.patchTab(id, { hibernated: false });
      if (id === p.tabs.activeId) p.showTab(p.tabs.find(id));
      return;
    }
    p.patchTab(id, { hibernated: true });
    if (tab.type === "url") p.closeNativeView(id);
    if (id === p.tabs.activeId) p.placement.sync();
  }

  Object.assign(p, { hibernateIdle, startHibernation, toggleHibernate });
}
