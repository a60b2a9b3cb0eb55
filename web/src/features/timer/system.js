// Browser facilities of the timer: notifications with an in-app fallback, and the screen wake lock.

/**
 * Phase notices: a system notification when the user granted them, else an in-app notice. The
 * permission is asked for once and never waited on (the main window may never answer).
 */
export function createNotifier(win, toast) {
  const N = () => win.Notification;
  return {
    ask() {
      const Notification = N();
      if (!Notification || Notification.permission !== "default" || typeof Notification.requestPermission !== "function") return;
      try {
        const pending = Notification.requestPermission();
        if (pending && typeof pending.catch === "function") pending.catch(() => {});
      } catch {
        /* no permission prompt here: notices stay in-app */
      }
    },
    notify(title, body) {
      const Notification = N();
      if (Notification && Notification.permission === "granted") {
        try {
          new Notification(title, { body, icon: "/icon.svg" });
          return "system";
        } catch {
          /* fall through to the in-app notice */
        }
      }
      toast(body ? `${title} - ${body}` : title);
      return "toast";
    },
  };
}

/** A screen wake lock held on request; a lock the browser dropped (page hidden) is asked for again. */
export function createWakeLock(win) {
  let sentinel = null;
  let wanted = false;
  let pending = false;
  return {
    acquire() {
      wanted = true;
      const api = win.navigator?.wakeLock;
      if (!api || pending || (sentinel && !sentinel.released) || win.document.visibilityState === "hidden") return;
      pending = true;
      Promise.resolve()
        .then(() => api.request("screen"))
        .then((lock) => {
          pending = false;
          if (!wanted) {
            lock.release().catch(() => {});
            return;
          }
          sentinel = lock;
          lock.addEventListener?.("release", () => {
            if (sentinel === lock) sentinel = null;
          });
        })
        .catch(() => {
          pending = false;
        });
    },
    release() {
      wanted = false;
      const lock = sentinel;
      sentinel = null;
      if (lock && !lock.released) lock.release().catch(() => {});
    },
    get held() {
      return Boolean(sentinel && !sentinel.released);
    },
  };
}

export const vibrator = (win) => (pattern) => {
  try {
    win.navigator?.vibrate?.(pattern);
  } catch {
    /* no vibration here */
  }
};
