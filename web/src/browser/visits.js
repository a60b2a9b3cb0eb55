// Visit sessions (the activity view's feed) and the browser memory of visits, topics and domains.
// Private tabs are recorded nowhere.
import * as S from "./state.js";

export function installVisits(p) {
  const sessions = new Map();

  function closeVisit(id, reason) {
    const session = sessions.get(id);
    if (!session) return null;
    sessions.delete(id);
    if (p.json.readText("cvActivityTrackerEnabled") !== "1") return null; // recording is off: nothing kept
    const record = S.visitRecord(id, session, p.now(), reason);
    if (!record) return null;
    const tracker = p.win.CV_ACTIVITY_TRACKER || p.CV.activityTracker;
    if (typeof tracker?.ingest === "function") {
      try {
        tracker.ingest([record]);
        return record;
      } catch {
        /* kept in the queue below */
      }
    }
    const queue = p.json.readJson(S.KEYS.activity, [], { legacy: "", accept: Array.isArray }).filter((x) => x && typeof x === "object").slice(0, S.LIMITS.activity);
    p.json.writeJson(S.KEYS.activity, S.queueActivity(queue, record));
    return record;
  }

  function startVisit(tab) {
    if (tab.private || tab.type !== "url" || !S.hostOf(tab.url)) return;
    const current = sessions.get(tab.id);
    if (current && current.url === tab.url) return;
    if (current) closeVisit(tab.id, "navigation");
    sessions.set(tab.id, { url: tab.url, title: tab.title, startedAt: p.now() });
  }

  function rememberVisitOf(tab) {
    if (tab.private) return;
    p.setMemory(S.rememberVisit(p.memory, { url: tab.url, title: tab.title, private: tab.private }, p.now()));
  }

  /** The title of a tab's page reached its session and its remembered visit. */
  function titleChanged(tab, clean) {
    const session = sessions.get(tab.id);
    if (session && clean) session.title = clean;
    if (tab.private || tab.type !== "url" || !clean) return;
    const visit = p.memory.visits.find((v) => v.url === tab.url);
    if (visit) {
      visit.title = clean;
      p.saveMemory();
    }
  }

  Object.assign(p, { startVisit, closeVisit, rememberVisitOf, titleChanged, hasVisit: (id) => sessions.has(id), visitSessions: () => new Map(sessions) });
}
