// Revision cards: scheduling, normalisation, duplicates, the cap, a full store, captures and the pack store.
import { createStrings } from "../../src/shell/i18n.js";
import { STRINGS } from "../../src/features/revision/revision-strings.js";
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import {
  schedule, fuzz, dueLabel, normalizeCard, readCards, addCards, cardKey, inferLanguage, inferCategory, languageValue,
  decodeCaptureHash, encodeCaptureHash, captureToCard, proposeCards, packCards, dueCards, MAX_CARDS, DAY_MS, MINUTE_MS, CARDS_KEY,
} from "../../src/features/revision/model.js";
import { createCardStore, countDue } from "../../src/features/revision/cards.js";
import { createCaptureImporter } from "../../src/features/revision/capture.js";
import { createPackStore } from "../../src/features/revision/packs.js";
import { createStorage, STORAGE_FULL } from "../../src/shell/storage.js";
import { memoryStorage } from "../support/harness.mjs";
import { startFakeVendor } from "../support/fake-vendor.mjs";

const NOW = 1_700_000_000_000;
const mid = () => 0.5;

test("each rating reschedules as the table says", () => {
  const cases = [
    // [name, interval, ease, rating, ease after, interval after, due after, state, lapses]
    ["new card, good", 0, 2.5, "good", 2.5, 1, NOW + DAY_MS, "review", 0],
    ["new card, hard", 0, 2.5, "hard", 2.35, 1, NOW + DAY_MS, "review", 0],
    ["new card, easy", 0, 2.5, "easy", 2.65, 4, NOW + 4 * DAY_MS, "review", 0],
    ["new card, again", 0, 2.5, "again", 2.3, 0, NOW + 10 * MINUTE_MS, "learning", 1],
    ["interval 10, good", 10, 2.5, "good", 2.5, 25, NOW + 25 * DAY_MS, "review", 0],
    ["interval 10, hard", 10, 2.5, "hard", 2.35, 12, NOW + 12 * DAY_MS, "review", 0],
    ["interval 10, easy", 10, 2.5, "easy", 2.65, 36, NOW + 36 * DAY_MS, "review", 0],
    ["unknown rating counts as good", 2, 2, "meh", 2, 4, NOW + 4 * DAY_MS, "review", 0],
    ["ease floor on hard", 3, 1.35, "hard", 1.3, 4, NOW + 4 * DAY_MS, "review", 0],
    ["ease ceiling on easy", 1, 3.3, "easy", 3.4, 5, NOW + 5 * DAY_MS, "review", 0],
  ];
  for (const [name, intervalDays, ease, rating, e2, i2, due, st, lapses] of cases) {
    const card = normalizeCard({ front: "q", back: "a", intervalDays, ease }, { now: NOW - 1, uuid: () => "id" });
    const next = schedule(card, rating, NOW, mid);
    assert.deepEqual([next.ease, next.intervalDays, next.dueAt, next.state, next.lapses, next.reviews, next.lastReviewedAt], [e2, i2, due, st, lapses, 1, NOW], name);
  }
  let card = normalizeCard({ front: "q", back: "a", ease: 1.5 }, { now: NOW, uuid: () => "id" });
  for (let i = 0; i < 3; i += 1) card = schedule(card, "again", NOW, mid);
  assert.equal(card.ease, 1.3);
  assert.equal(card.lapses, 3);
  // Fuzz keeps short intervals and stays within 15% of longer ones.
  assert.deepEqual([fuzz(1, () => 0), fuzz(2, () => 1), fuzz(36, () => 0), fuzz(36, () => 0.999999)], [1, 2, 31, 41]);
});

test("due labels", () => {
  const card = (dueAt, suspended = false) => ({ dueAt, suspended });
  const cases = [
    [card(NOW - 5, true), { key: "paused" }],
    [card(NOW), { key: "dueNow" }],
    [card(NOW + 1), { key: "inMin", n: 1 }],
    [card(NOW + 89 * MINUTE_MS + 1), { key: "inMin", n: 90 }],
    [card(NOW + 90 * MINUTE_MS), { key: "inHours", n: 2 }],
    [card(NOW + 36 * 60 * MINUTE_MS), { key: "inDays", n: 2 }],
  ];
  for (const [c, expected] of cases) assert.deepEqual(dueLabel(c, NOW), expected);
});

test("cards are normalised, unusable ones dropped, unsafe addresses emptied", () => {
  const cards = readCards([
    { question: "  What   is\nthis? ", answer: "x".repeat(5000), sourceUrl: "javascript:alert(1)", mediaUrl: "https://img.test/a.png", language: "Francais" },
    { front: "no back" },
    { front: "", back: "no front" },
    { front: "link only", linkUrl: "https://example.test/" },
    "junk",
  ], { now: NOW, uuid: () => "u" });
  assert.equal(cards.length, 2);
  assert.equal(cards[0].front, "What is this?");
  assert.equal(cards[0].back.length, 4000);
  assert.deepEqual([cards[0].sourceUrl, cards[0].mediaUrl, cards[0].language, cards[0].deck, cards[0].state, cards[0].dueAt], ["", "https://img.test/a.png", "fr", "General", "new", NOW]);
  assert.deepEqual([languageValue(""), languageValue("Japonais"), languageValue("PT")], ["en", "ja", "pt"]);
});

test("language words match whole words; categories take the first match", () => {
  const cases = [
    ["Quelle est la capitale ?", "fr"], ["Where do the lessons start?", "en"], ["Islands and places", "en"],
    ["¿Dónde?", "es"], ["Was ist die Hauptstadt?", "de"], ["東京はどこ", "ja"], ["The tale of a decade", "en"],
  ];
  for (const [text, code] of cases) assert.equal(inferLanguage(text), code, text);
  assert.equal(inferCategory("Capital of France"), "Geography");
  assert.equal(inferCategory("what is a python decorator"), "Technology");
  assert.equal(inferCategory("nothing here"), "General");
});

test("duplicates are skipped and additions beyond the cap are refused, never old cards dropped", () => {
  const opts = { now: NOW, uuid: (() => { let i = 0; return () => `c${(i += 1)}`; })() };
  const first = addCards([], [{ front: "Q", back: "A" }, { front: " q ", back: "a" }], opts);
  assert.equal(first.added.length, 1);
  assert.equal(first.skipped, 1);
  assert.equal(cardKey(first.cards[0]), "q|a|");
  const full = Array.from({ length: MAX_CARDS }, (_, i) => normalizeCard({ front: `f${i}`, back: "b" }, opts));
  const more = addCards(full, [{ front: "new", back: "one" }, { front: "f3", back: "b" }], opts);
  assert.deepEqual([more.added.length, more.refused, more.skipped, more.cards.length], [0, 1, 1, MAX_CARDS]);
  assert.equal(more.cards[MAX_CARDS - 1].front, `f${MAX_CARDS - 1}`, "the oldest card stays");
});

/** A card store over fresh storage; `errors` collects what the storage reports. */
function cardStore() {
  const ls = memoryStorage();
  const errors = [];
  const storage = createStorage(ls, { onError: (m) => errors.push(m) });
  const store = createCardStore({ storage, now: () => NOW, uuid: () => `id${Math.random()}`, random: mid });
  return { ls, errors, storage, store };
}

test("the badge counts a new card as due; reviewed Good, it leaves the count and is due a day later", () => {
  const { ls, storage, store } = cardStore();
  assert.equal(store.add([{ front: "Q1", back: "A1" }]).added, 1);
  assert.equal(countDue(storage, NOW), 1);
  const id = store.list()[0].id;
  assert.equal(store.review(id, "good").ok, true);
  assert.equal(countDue(storage, NOW), 0);
  assert.equal(JSON.parse(ls.getItem(CARDS_KEY))[0].dueAt, NOW + DAY_MS);
});

test("the card store writes first: a full store adds nothing, says so, and the list follows what was written", () => {
  const { ls, errors, store } = cardStore();
  store.add([{ front: "Q1", back: "A1" }]);
  ls.setItem = () => {
    const error = new Error("full");
    error.name = "QuotaExceededError";
    throw error;
  };
  const result = store.add([{ front: "Q2", back: "A2" }]);
  assert.deepEqual([result.ok, result.full, result.added], [false, true, 0]);
  assert.deepEqual(errors, [STORAGE_FULL]);
  assert.equal(store.list().length, 1, "the list in memory follows what was written");
});

test("the badge's quick count agrees with the full read of the cards", () => {
  const raw = [
    { front: "due", back: "a", dueAt: NOW - 1 },
    { front: "later", back: "a", dueAt: NOW + 1 },
    { front: "paused", back: "a", dueAt: 0, suspended: true },
    { front: "  ", back: "no question", dueAt: 0 },
    { question: "old names", answer: "kept", dueAt: 0 },
    { front: "empty back wins over answer", back: "", answer: "x", dueAt: 0 },
    { front: "no due time: due when created", back: "a", createdAt: NOW - 5 },
    { front: "created later", back: "a", createdAt: NOW + 5 },
    { front: "unsafe link only", linkUrl: "javascript:alert(1)", dueAt: 0 },
    { front: "image only", mediaUrl: "https://img.test/a.png", dueAt: 0 },
    null, "junk",
  ];
  const storage = { readJson: () => raw };
  const full = dueCards(readCards(raw, { now: NOW, uuid: () => "u" }), NOW).map((c) => c.front);
  assert.deepEqual(full, ["old names", "image only", "no due time: due when created", "due"]);
  assert.equal(countDue(storage, NOW), full.length);
});

const CAPTURE = { kind: "bookmarklet", title: "Café <b>page</b>", url: "https://site.test/a", selection: "L'été", question: "", time: 1 };

test("capture links: a capture comes back whole from its hash; bad or oversized hashes give nothing", () => {
  const hash = encodeCaptureHash(CAPTURE);
  assert.deepEqual(decodeCaptureHash(hash), CAPTURE);
  for (const bad of ["#revision-capture=%%%", "#revision-capture=bm90IGpzb24=", "#revision-capture=WzFd", `#revision-capture=${"A".repeat(70000)}`, "#other"]) {
    assert.equal(decodeCaptureHash(bad), null, bad.slice(0, 30));
  }
});

test("a capture becomes a card: the selection, else the image, on the back; the page's title in the question", () => {
  const card = captureToCard(CAPTURE);
  assert.deepEqual([card.front, card.back, card.deck, card.tags, card.source, card.sourceTitle], [
    "What should you remember from this selection?", "L'été", "Web", "capture", "bookmarklet", "Café <b>page</b>",
  ]);
  assert.equal(captureToCard({ imageUrl: "https://i.test/x.png", imageAlt: "cat" }).back, "Image alt: cat\nImage: https://i.test/x.png");
  assert.equal(captureToCard({ title: "T" }).front, "What should you remember from T?");
});

/** The capture importer over a window whose address holds `hash`; the card store takes the first card only. */
function captureImporter(hash) {
  const location = { hash, pathname: "/app.html", search: "" };
  const history = { state: null, replaceState: (s, t, url) => { location.hash = url.includes("#") ? url.slice(url.indexOf("#")) : ""; } };
  const rig = { location, added: [], told: [], bad: 0, opened: 0 };
  rig.importCapture = createCaptureImporter({
    win: { location, history },
    cards: { add: (list) => { rig.added.push(...list); return { ok: true, added: rig.added.length === 1 ? 1 : 0, skipped: 0, refused: 0 }; } },
    tell: (r) => rig.told.push(r.added ? "added" : "already"),
    onBad: () => { rig.bad += 1; },
    open: () => { rig.opened += 1; },
  });
  return rig;
}

test("a capture link is added and its hash cleared; start-up delivering the same hash again adds nothing", () => {
  const hash = encodeCaptureHash(CAPTURE);
  const rig = captureImporter(hash);
  assert.equal(rig.importCapture(hash), "added");
  assert.equal(rig.location.hash, "");
  assert.equal(rig.importCapture(hash), "ignored", "start-up delivering the same hash again adds nothing");
  assert.deepEqual([rig.added.length, rig.told, rig.opened], [1, ["added"], 1]);
});

test("an extension's capture is handled once per token; a card already there is told as such", () => {
  const hash = encodeCaptureHash(CAPTURE);
  const rig = captureImporter(hash);
  assert.equal(rig.importCapture(hash), "added");
  const message = { source: "corvella-extension", type: "revision", token: "t1", title: "x", selection: "y" };
  assert.equal(rig.importCapture(message), "duplicate");
  assert.equal(rig.importCapture({ ...message }), "ignored");
  assert.deepEqual([rig.added.length, rig.told, rig.opened], [2, ["added", "already"], 2]);
});

test("a bad capture hash is told and cleared, and adds nothing", () => {
  const rig = captureImporter("#revision-capture=oops");
  assert.equal(rig.importCapture(rig.location.hash), "bad");
  assert.deepEqual([rig.added.length, rig.bad, rig.opened, rig.location.hash], [0, 1, 0, ""]);
});

test("proposals come from pages, a theme and starters, never twice", () => {
  const sentence = "Mitochondria turn the energy of food into a form that the cell can use every day.";
  const pages = [
    { title: "Plan", tags: "", text: "Before launch\nSend the invoices to every client\nCall the printer about the proofs\nWrite the post", updated_at: 1 },
    { title: "Biology", tags: "", text: `${sentence} Short one. ${sentence.replace("day", "hour")}`, updated_at: 2 },
  ];
  const first = proposeCards(pages, { theme: "", mode: "pages" });
  assert.equal(first.length, 8);
  assert.equal(first[0].front, "What is worth remembering from Biology?");
  assert.equal(first[0].back, sentence);
  assert.equal(first.some((c) => c.front.includes("Plan")), false, "block lines do not run together into a sentence");
  const again = proposeCards(pages, { seenKeys: new Set(first.map(cardKey)) });
  assert.equal(again.some((c) => first.some((f) => cardKey(f) === cardKey(c))), false);
  const themed = proposeCards(pages, { theme: "cells", mode: "theme" });
  assert.equal(themed[0].front, "What are the key ideas of cells?", "a theme no page holds leaves only theme and starter cards");
});

test("made-up card text is worded in the language handed in; the user's own text is kept as typed", () => {
  const cases = [
    ["fr", "Que faut-il retenir de Biologie ?", "Quelles sont les idées clés de {cellules} ?", "Méthodes d’étude", "Texte de l’image : chat\nImage : https://i.test/x.png"],
    ["ja", "Biologie で覚えておく価値があることは?", "{cellules} の重要な考え方は?", "学習のコツ", "画像の説明: chat\n画像: https://i.test/x.png"],
  ];
  const sentence = "Mitochondria turn the energy of food into a form that the cell can use every day.";
  for (const [lang, fromPage, themed, deck, back] of cases) {
    const say = createStrings(STRINGS, () => lang);
    const list = proposeCards([{ title: "Biologie", text: sentence, updated_at: 1 }], { say, limit: 20 });
    assert.deepEqual([list[0].front, list[0].back], [fromPage, sentence], lang);
    assert.equal(proposeCards([], { theme: "{cellules}", mode: "theme", say })[0].front, themed, lang);
    const starters = list.filter((c) => c.deck === deck);
    const english = new Set(Object.values(STRINGS.en));
    assert.equal(starters.length, 10, lang);
    assert.deepEqual(starters.filter((c) => english.has(c.front) || english.has(c.back)), [], lang);
    assert.equal(captureToCard({ imageUrl: "https://i.test/x.png", imageAlt: "chat" }, say).back, back, lang);
  }
});

let vendor;
before(async () => {
  vendor = await startFakeVendor();
});
after(() => vendor.close());

test("the pack store lists, publishes the given cards and installs as new cards; refused cards count as skipped", async () => {
  const packs = createPackStore((path, init) => fetch(`${vendor.origin}${path}`, init));
  const listed = await packs.list({ q: " capitals ", language: "all" });
  assert.deepEqual(listed.packs, [{ id: "p1", title: "Capitals", category: "Geography", language: "en", cardCount: 1, installs: 12 }]);
  const get = vendor.state.requests.at(-1);
  assert.equal(get.search, "?q=capitals&category=&language=&limit=60");

  const cards = readCards([{ front: "F", back: "B", sourceUrl: "https://s.test/" }], { now: NOW, uuid: () => "secret-id" });
  assert.deepEqual(await packs.publish(cards, { title: "Mine" }), { ok: true });
  const sent = JSON.parse(vendor.state.requests.at(-1).body);
  assert.deepEqual(Object.keys(sent.cards[0]).sort(), ["back", "category", "deck", "front", "language", "linkUrl", "mediaUrl", "sourceTitle", "sourceUrl", "tags", "videoUrl"]);

  vendor.state.packInstall = { title: "Capitals", category: "Geography", language: "en", cards: [{ front: "France", back: "Paris", dueAt: NOW + 9e9, state: "review" }, { front: "Spain", back: "Madrid" }, { front: "France", back: "Paris" }] };
  const answer = await packs.install("p1");
  const incoming = packCards(answer, NOW);
  assert.deepEqual([incoming[0].dueAt, incoming[0].state, incoming[0].source, incoming[0].deck], [NOW, "new", "store", "Capitals"]);
  const almostFull = Array.from({ length: MAX_CARDS - 1 }, (_, i) => normalizeCard({ front: `f${i}`, back: "b" }, { now: NOW, uuid: () => `x${i}` }));
  const result = addCards(almostFull, incoming, { now: NOW, uuid: () => "n" });
  assert.deepEqual([result.added.length, result.skipped + result.refused], [1, 2]);

  vendor.state.packError = "Pack store closed for maintenance.";
  assert.deepEqual(await packs.install("p1"), { error: "Pack store closed for maintenance." });
  vendor.state.packError = "";
  const down = createPackStore(async () => { throw new TypeError("Failed to fetch"); });
  assert.deepEqual(await down.list(), { error: "Revision store unavailable", errorKey: "storeUnavailable" });
  assert.deepEqual(await down.publish([]), { error: "Publish failed", errorKey: "publishFailed" });
});
