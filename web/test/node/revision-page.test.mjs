// Revision in the loaded workspace: the badge read before the module loads, adding a card,
// studying it, and a capture link delivered twice at start.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { loadWorkspace, settle } from "../support/workspace.mjs";
import { encodeCaptureHash, DAY_MS } from "../../src/features/revision/model.js";

const stored = [
  { id: "a", front: "Capital of Italy?", back: "Rome", dueAt: 1000, createdAt: 1000 },
  { id: "b", front: "Capital of Spain?", back: "Madrid", dueAt: 2000, createdAt: 1000 },
  { id: "c", front: "Later", back: "Not yet", dueAt: Date.now() + 5 * DAY_MS, createdAt: 1000 },
];

let w;
const toasts = [];
before(async () => {
  w = await loadWorkspace({ storage: { cvRevisionCards: JSON.stringify(stored) } });
  w.win.document.addEventListener("cv:toast", (e) => toasts.push(e.detail.message));
});
after(() => w.close());

test("the badge counts due cards before the module loads; the due notice shows once a day", async () => {
  const button = w.$("#openRevisionSide");
  assert.equal(w.win.CV_REVISION_MODULE, undefined);
  assert.equal(button.querySelector(".revision-badge").textContent, "2");
  assert.equal(button.getAttribute("title"), "2 revision cards due");
  for (let i = 0; i < 60 && !toasts.includes("2 revision cards due today"); i += 1) await new Promise((r) => setTimeout(r, 50));
  assert.ok(toasts.includes("2 revision cards due today"));
  assert.equal(w.win.localStorage.getItem("cvRevisionLastNotice"), w.CV.today());
});

/** Revision opened on its study tab over the stored cards alone (two due, one later). */
async function revisionOverStoredCards() {
  await import("../../src/features/revision/module.js");
  const { CV } = w;
  w.win.localStorage.setItem("cvRevisionCards", JSON.stringify(stored));
  CV.openRevision();
  await settle();
  w.$('.revision-tab[data-tab="study"]').click();
}
const showAndRateGood = () => {
  w.$(".revision-show").click();
  w.$('.revision-rate[data-rating="good"]').click();
};
function addCard(front, back) {
  w.$('.revision-tab[data-tab="add"]').click();
  w.$(".revision-in-front").value = front;
  w.$(".revision-in-back").value = back;
  w.$(".revision-add-btn").click();
}

test("study shows the oldest due card first; rated Good, the next one comes and the badge follows", async () => {
  await revisionOverStoredCards();
  const { $ } = w;
  assert.equal($("#toolView .tool-title").textContent, "Revision");
  assert.equal($(".revision-front").textContent, "Capital of Italy?", "oldest due first");
  $(".revision-show").click();
  assert.equal($(".revision-back-text").textContent, "Rome");
  $('.revision-rate[data-rating="good"]').click();
  assert.equal($(".revision-front").textContent, "Capital of Spain?");
  assert.equal($("#openRevisionSide .revision-badge").textContent, "1", "the badge follows the reviews");
});

test("an added card is told as added; the same card again, in other case and spacing, is already there", async () => {
  await revisionOverStoredCards();
  addCard("Capital of <Portugal>?", "Lisbon");
  assert.equal(toasts.at(-1), "Added to Revision");
  addCard("capital of <portugal>? ", "lisbon");
  assert.equal(toasts.at(-1), "Already in Revision");
});

test("a new card is due after the older due ones; reviewed Good it is due tomorrow and the badge goes", async () => {
  await revisionOverStoredCards();
  const { $ } = w;
  showAndRateGood();
  addCard("Capital of <Portugal>?", "Lisbon");
  $('.revision-tab[data-tab="study"]').click();
  showAndRateGood();
  assert.equal($(".revision-front").textContent, "Capital of <Portugal>?");
  $(".revision-show").click();
  const reviewedAt = Date.now();
  $('.revision-rate[data-rating="good"]').click();
  assert.equal($(".revision-empty").textContent, "No cards due right now.");
  const card = JSON.parse(w.win.localStorage.getItem("cvRevisionCards")).find((c) => c.back === "Lisbon");
  assert.deepEqual([card.intervalDays, card.state, card.reviews], [1, "review", 1]);
  assert.ok(card.dueAt >= reviewedAt + DAY_MS && card.dueAt <= Date.now() + DAY_MS);
  assert.equal($("#openRevisionSide .revision-badge"), null);
});

test("the library edits a card in its dialog and pauses another", async () => {
  await revisionOverStoredCards();
  addCard("Capital of <Portugal>?", "Lisbon");
  w.$('.revision-tab[data-tab="library"]').click();
  const rowOf = (front) => [...w.win.document.querySelectorAll(".revision-row")].find((r) => r.querySelector("strong").textContent === front);
  [...rowOf("Capital of <Portugal>?").querySelectorAll("button")].find((b) => b.textContent === "Edit").click();
  const dialog = w.win.document.querySelector(".revision-edit");
  dialog.querySelector(".revision-in-back").value = "Lisbon, on the Tagus";
  [...dialog.querySelectorAll("button")].find((b) => b.textContent === "Save").click();
  assert.equal(rowOf("Capital of <Portugal>?").querySelector("span").textContent, "Lisbon, on the Tagus");
  [...rowOf("Later").querySelectorAll("button")].find((b) => b.textContent === "Pause").click();
  assert.match(rowOf("Later").querySelector(".revision-row-meta").textContent, /Paused$/);
});

test("a capture link delivered twice at start adds one card and leaves the address", async () => {
  await import("../../src/features/revision/module.js");
  const { CV, win } = w;
  const count = () => JSON.parse(win.localStorage.getItem("cvRevisionCards")).length;
  const counted = count();
  const hash = encodeCaptureHash({ kind: "bookmarklet", title: "Page", url: "https://site.test/", selection: "Something worth keeping" });
  win.history.replaceState(null, "", `/app.html${hash}`);
  await Promise.all([CV.importRevisionHash(win.location.hash), CV.importRevisionHash(win.location.hash)]);
  assert.equal(count(), counted + 1);
  assert.equal(win.location.hash, "");
  assert.equal(toasts.at(-1), "Added to Revision");
  win.history.replaceState(null, "", "/app.html#revision-capture=not-base64!");
  CV.importRevisionHash(win.location.hash);
  assert.equal(toasts.at(-1), "Capture could not be read.");
});

test("the page and the pack store's own failures read in the interface language; the service's text passes through", async () => {
  await import("../../src/features/revision/module.js");
  const { CV, win, $ } = w;
  const fetch = win.fetch;
  const cases = [
    ["ja", "復習", async () => { throw new TypeError("Failed to fetch"); }, "復習ストアを利用できません"],
    ["de", "Wiederholung", async () => ({ ok: false, json: async () => ({}) }), "Wiederholungs-Store nicht verfügbar"],
    ["es", "Repaso", async () => ({ ok: false, json: async () => ({ error: "Pack store closed for maintenance." }) }), "Pack store closed for maintenance."],
  ];
  try {
    for (const [lang, title, answer, shown] of cases) {
      CV.applyLanguage(lang);
      await settle(10);
      win.fetch = answer;
      CV.openRevision();
      await settle();
      assert.equal($("#toolView .tool-title").textContent, title, lang);
      $('.revision-tab[data-tab="store"]').click();
      for (let i = 0; i < 100 && !$(".revision-store .revision-empty"); i += 1) await settle(5);
      assert.equal($(".revision-store .revision-empty")?.textContent, shown, lang);
    }
  } finally {
    win.fetch = fetch;
    CV.applyLanguage("en");
    await settle(10);
  }
});
