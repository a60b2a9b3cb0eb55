// The focus timer: its page, the widget in the top bar and CV.openPomodoro.
import { registerFeature } from "../shell/features.js";
import { LANGUAGE_EVENT } from "../shell/i18n.js";
import { STRINGS } from "./timer/timer-strings.js";
import { createTimer } from "./timer/controller.js";
import { createAudioHolder } from "./timer/alarm.js";
import { createNotifier, createWakeLock, vibrator } from "./timer/system.js";
import { buildTimerPage, mountWidget } from "./timer/view.js";

registerFeature({
  name: "timer",
  install(ctx) {
    const { CV, win } = ctx;
    const s = ctx.strings(STRINGS);
    const notifier = createNotifier(win, (message) => ctx.toast(message));
    const timer = createTimer({
      now: ctx.now,
      setInterval: ctx.setInterval,
      clearInterval: ctx.clearInterval,
      storage: ctx.storage,
      audio: createAudioHolder(win),
      notify: (title, body, notice) => notifier.notify(s(`${notice.key}Title`), notice.key === "timerComplete" ? body : s("roundLine", notice.vars)),
      presetLabel: (id) => s(`preset_${id}`),
      askNotifications: notifier.ask,
      vibrate: vibrator(win),
      wakeLock: createWakeLock(win),
      ambient: {
        start: (id) => Promise.resolve(CV.setAmbient(id)).catch(() => {}),
        stop: () => Promise.resolve(CV.setAmbient("off")).catch(() => {}),
      },
    });

    const openPage = () => {
      const built = buildTimerPage(ctx, s, timer);
      const off = timer.onChange((session) => {
        if (!built.root.isConnected) off();
        else built.update(session);
      });
      return ctx.openToolPage(s("title"), s("subtitle"), built.root, { className: "timer-view", route: "timer" });
    };
    const widget = () => mountWidget(ctx, s, timer, { openPage: () => CV.openPomodoro() });
    let docked = widget();
    // The widget stays up across views: it is built again in the new language.
    ctx.on(LANGUAGE_EVENT, () => {
      docked.off();
      docked = widget();
    });

    /** Opens the timer page; without tool pages it pauses or resumes (a Pomodoro when idle). */
    CV.openPomodoro = () => (typeof CV.openToolPage === "function" ? openPage() : timer.toggle());
    ctx.routes.set("timer", () => CV.openPomodoro());
    ctx.on("visibilitychange", () => {
      if (ctx.doc.visibilityState === "visible") timer.visible();
    });
  },
});
