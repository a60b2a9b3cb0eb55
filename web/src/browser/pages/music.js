// Music recognition by lyrics: the toolbar's popover and the page ("vantrel://music"). Speech
// recognition listens once; the words heard become a song search and an entry of the music
// history (newest first, at most 50).
import { h, clear } from "../../shell/dom.js";
import { localDate } from "../../shell/dates.js";
import { LIMITS } from "../state.js";

/** The music history with a new entry first, replacing one with the same transcript. */
export function rememberMusic(list, entry) {
  return [entry, ...list.filter((m) => m.transcript !== entry.transcript)].slice(0, LIMITS.music);
}

export function installMusicPage(p) {
  let listening = null;
  let line = "";

  /** The popover of the toolbar's music button: an overlay closed by the first press outside it. */
  function openMusicPopover(anchor = p.els?.actions.querySelector('[data-action="music"]')) {
    const t = p.homeStrings;
    if (p.doc.getElementById("browserMusicPopover")) return;
    const pop = h("div", { className: "browser-home-popover browser-music-popover", id: "browserMusicPopover", attrs: { role: "dialog", "aria-label": t("musicPopTitle") } });
    let close = () => {};
    pop.append(
      h("h3", { text: t("musicPopTitle") }),
      h("p", { className: "muted", text: t("musicPopText") }),
      h("button", { className: "btn primary", type: "button", text: t("musicOpen"), on: { click: () => {
        close();
        p.openInternal("music");
      } } }));
    close = p.showPopover(pop, anchor, { align: "right" });
  }

  function setLine(text) {
    line = text;
    const el = p.els?.stage.querySelector(".music-line");
    if (el) el.textContent = text;
    p.setStatus(text);
  }

  function listen() {
    const t = p.homeStrings;
    const Recognition = p.win.SpeechRecognition || p.win.webkitSpeechRecognition;
    if (typeof Recognition !== "function") {
      setLine(t("musicNoEngine"));
      return;
    }
    if (listening) return;
    let heard = "";
    let failed = false;
    const rec = new Recognition();
    rec.lang = p.CV.currentLang() || p.win.navigator.language || "fr-FR";
    rec.interimResults = true;
    rec.continuous = false;
    rec.maxAlternatives = 1;
    rec.onresult = (e) => {
      heard = [...e.results].map((r) => r[0]?.transcript || "").join(" ").replace(/\s+/g, " ").trim();
      if (heard) setLine(t("musicHeard", { text: heard }));
    };
    rec.onerror = (e) => {
      failed = true;
      const code = String(e?.error || "");
      setLine(code === "not-allowed" || code === "service-not-allowed" ? t("musicDenied") : t("musicInterrupted", { error: code || "?" }));
    };
    rec.onend = () => {
      listening = null;
      renderMusicButton();
      if (failed) return;
      if (!heard) {
        setLine(t("musicNothing"));
        return;
      }
      const query = t("musicQuery", { text: heard });
      p.setMemory({ ...p.memory, music: rememberMusic(p.memory.music, { transcript: heard, query, at: p.now() }) });
      p.runSearch(query);
    };
    try {
      rec.start();
      listening = rec;
      setLine(t("musicListening"));
      renderMusicButton();
    } catch (error) {
      setLine(t("musicInterrupted", { error: String(error?.message || error) }));
    }
  }

  function renderMusicButton() {
    const btn = p.els?.stage.querySelector(".music-listen");
    if (btn) btn.disabled = Boolean(listening);
  }

  function renderMusic() {
    const t = p.homeStrings;
    const stage = p.els.stage;
    clear(stage);
    const entries = p.memory.music;
    const list = h("div", { className: "history-list music-list" });
    for (const entry of entries) {
      const again = h("button", { className: "btn small", type: "button", text: t("musicSearch"), on: { click: () => p.runSearch(String(entry.query || t("musicQuery", { text: entry.transcript }))) } });
      const remove = h("button", { className: "btn small icon", type: "button", text: "×", title: t("histRemove"), attrs: { "aria-label": t("histRemove") } });
      remove.addEventListener("click", () => {
        p.setMemory({ ...p.memory, music: p.memory.music.filter((m) => m !== entry && m.transcript !== entry.transcript) });
        renderMusic();
      });
      list.append(h("div", { className: "history-row music-row" },
        h("span", { className: "history-kind", text: "♫", attrs: { "aria-hidden": "true" } }),
        h("div", { className: "history-text" },
          h("span", { className: "history-title", text: String(entry.transcript ?? "") }),
          h("span", { className: "history-detail muted", text: Number.isFinite(entry.at) ? localDate(entry.at) : "" })),
        again, remove));
    }
    if (!entries.length) list.append(h("p", { className: "muted", text: t("musicEmpty") }));
    const clearBtn = h("button", { className: "btn", type: "button", text: t("musicClear"), disabled: !entries.length, on: { click: () => {
      p.setMemory({ ...p.memory, music: [] });
      renderMusic();
    } } });
    const listenBtn = h("button", { className: "btn primary music-listen", type: "button", text: `🎙 ${t("musicListen")}`, disabled: Boolean(listening), on: { click: listen } });
    p.drawInternal("music", h("div", { className: "browser-page browser-internal history-page music-page" },
      p.internalHeader({ icon: "♫", kicker: t("musicKicker"), title: t("musicTitle"), intro: t("musicIntro"), count: entries.length, countLabel: t("musicCount") }),
      h("div", { className: "browser-internal-tools music-tools" }, listenBtn, h("span", { className: "music-line muted", text: line, attrs: { "aria-live": "polite" } }), clearBtn),
      list,
      h("aside", { className: "browser-internal-note" }, h("strong", { text: t("musicNoteTitle") }), h("span", { className: "muted", text: t("musicNote") }))));
  }

  Object.assign(p, { renderMusic, openMusicPopover });
}
