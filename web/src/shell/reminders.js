// Overdue-task notice: shown once per distinct set of overdue tasks per day.
import { createStrings } from "./i18n.js";
import { SHELL_STRINGS } from "./shell-strings.js";

export function overdueTasks(tasks, today) {
  return tasks.filter((t) => t.due && String(t.due).slice(0, 10) < today);
}

export function overdueNoticeKey(overdue, today) {
  return `${today}:${overdue.slice(0, 8).map((t) => `${t.pageId}#${t.blockIndex}`).join(",")}`;
}

/** { title, body, key } of the notice to show, or null when none or already shown. */
export function overdueNotice(tasks, today, lastKey, s = createStrings(SHELL_STRINGS)) {
  const overdue = overdueTasks(tasks, today);
  if (!overdue.length) return null;
  const key = overdueNoticeKey(overdue, today);
  if (key === lastKey) return null;
  const title = s(overdue.length === 1 ? "overdueOne" : "overdueMany", { n: overdue.length });
  const body = overdue.slice(0, 3).map((t) => String(t.text || "").slice(0, 50)).join("\n");
  return { title, body, key };
}

/** Checks overdue tasks 3 s after start and then every minute; failures stay silent. */
export function installReminders(ctx) {
  const { CV, win } = ctx;
  const s = ctx.strings(SHELL_STRINGS);
  const check = async () => {
    try {
      const tasks = await CV.api.tasks();
      // Due dates are calendar days as the user sees them.
      const notice = overdueNotice(tasks, ctx.today(), ctx.storage.readText("taskDueNotifKey"), s);
      if (!notice) return null;
      ctx.storage.writeText("taskDueNotifKey", notice.key);
      if ("Notification" in win && win.Notification.permission === "granted") new win.Notification(notice.title, { body: notice.body });
      else ctx.toast(notice.title);
      return notice;
    } catch {
      return null; /* reminders never interrupt the workspace */
    }
  };
  ctx.setTimeout(() => {
    check();
    ctx.setInterval(check, 60000);
  }, 3000);
  return check;
}
