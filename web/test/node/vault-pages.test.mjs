// Encrypted pages in the whole workspace: what reaches the database, the master password prompts,
// changing the password, password blocks, versions and the encrypted backup.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { loadWorkspace, settle } from "../support/workspace.mjs";
import { createKeyring } from "../../src/features/vault/crypto.js";
import { createSecretViews, CLEAR_AFTER_MS } from "../../src/features/vault/blocks.js";
import { STRINGS } from "../../src/features/vault/strings.js";

let w;
before(async () => {
  w = await loadWorkspace();
});
after(() => w.close());

const toasts = () => [...w.win.document.querySelectorAll(".toasts .toast")].map((el) => el.textContent);
const lastToast = () => toasts().at(-1);

/** Waits for the modal prompt or panel to show, then answers it. */
async function waitModal() {
  // Key derivation runs before some prompts: a loaded machine may take seconds.
  const deadline = Date.now() + 30000;
  while (Date.now() < deadline) {
    const card = w.$("#modal:not(.hidden) #modalCard");
    if (card && card.querySelector("button")) return card;
    await new Promise((r) => setTimeout(r, 5));
  }
  throw new Error("no modal shown");
}
async function answer(value) {
  const card = await waitModal();
  const input = card.querySelector("input");
  if (value === null) {
    [...card.querySelectorAll("button")].find((b) => /Cancel/.test(b.textContent)).click();
    return;
  }
  input.value = value;
  [...card.querySelectorAll("button")].find((b) => b.textContent === "OK").click();
  await settle(2);
}
async function confirmWith(label) {
  const card = await waitModal();
  const text = card.textContent;
  [...card.querySelectorAll("button")].find((b) => b.textContent === label).click();
  return text;
}

/** Every page, version and setting record on disk, as one text. */
async function diskText() {
  const db = await w.CV.localStore._db();
  const parts = [];
  for (const store of ["pages", "page_meta", "versions", "settings"]) parts.push(JSON.stringify(await db.getAll(store)));
  return parts.join("\n");
}

const menuAction = (page, label) => w.CV.pageMenuExtras.map((f) => f(page)).find((a) => a.label === label);
const blocksWith = (...texts) => JSON.stringify(texts.map((text) => ({ type: "p", text })));

// The workspace's master password once one is set: the first is asked twice, and the tests
// that change it keep this up to date, so each test can unlock whatever ran before it.
const FIRST_MASTER = "hunter2 master";
let master = null;

/** Answers the master password prompts that unlocking asks, if it asks any. */
async function answerUnlock() {
  if (w.CV.vaultUnlocked()) return;
  if (master === null) {
    await answer(FIRST_MASTER);
    await answer(FIRST_MASTER);
    master = FIRST_MASTER;
  } else {
    await answer(master);
  }
}

/** Holds the master key. */
async function unlock() {
  const opening = w.CV.ensureKey();
  await answerUnlock();
  assert.ok(await opening);
}

/** A page written with each of `texts` in turn, open and encrypted through its menu. */
async function encryptedPage(title, ...texts) {
  const page = await w.CV.api.create({ title, content: blocksWith(texts[0]) });
  for (const text of texts.slice(1)) await w.CV.api.update(page.id, { content: blocksWith(text) });
  await w.CV.loadTree();
  await w.CV.openPage(page.id);
  const listed = w.CV.state.pages.find((p) => p.id === page.id);
  const running = menuAction(listed, "Encrypt").run();
  await answerUnlock();
  await running;
  return page;
}

/** Saves the open page as it would after typing `text`. */
async function saveTyped(text) {
  w.CV.state.blocks = [{ type: "p", text }];
  w.CV.scheduleSave();
  await w.CV.saveNow();
}

test("an encrypted page keeps no plaintext in its record or its versions, and each save uses a fresh IV", async () => {
  // The first master password of the workspace is asked twice.
  const page = await encryptedPage("Diary", "first draft of a zebra", "second draft about the zebra migration");
  assert.equal(w.CV.state.current.id, page.id);
  assert.equal(w.CV.state.current.encrypted, 1);
  assert.match(JSON.stringify(w.CV.state.blocks), /zebra migration/);
  assert.doesNotMatch(await diskText(), /zebra/);
  const versions = await w.CV.api.versions(page.id);
  assert.ok(versions.length >= 2);

  const stored = [];
  for (const text of ["third zebra", "fourth zebra"]) {
    await saveTyped(text);
    stored.push(JSON.parse((await w.CV.localStore.record(page.id)).content));
  }
  assert.notEqual(stored[0].iv, stored[1].iv);
  assert.equal(stored[0].salt, stored[1].salt);
  assert.doesNotMatch(await diskText(), /zebra/);
  // Nothing of an encrypted page goes to the pending-edit journal.
  assert.equal(w.win.localStorage.getItem("cvPendingEditV1"), null);
  assert.deepEqual(await w.CV.decryptBlocks(await w.CV.localStore.record(page.id)), [{ type: "p", text: "fourth zebra" }]);
});

test("a wrong master password opens nothing; the next attempt asks again", async () => {
  const journal = await encryptedPage("Journal", "an okapi sighting");
  const other = await w.CV.api.create({ title: "Other", content: blocksWith("plain page") });
  await w.CV.loadTree();
  await w.CV.openPage(other.id);
  await w.CV.lockVault();
  assert.equal(w.CV.vaultUnlocked(), false);
  assert.equal(await w.CV.decryptBlocks(w.CV.state.pages.find((p) => p.id === journal.id)), null);
  const opening = w.CV.openPage(journal.id);
  await answer("not the password");
  assert.equal(await opening, null);
  assert.equal(lastToast(), "Incorrect master password.");
  assert.equal(w.CV.state.current.id, other.id);
  assert.equal(w.CV.vaultUnlocked(), false);

  const again = w.CV.openPage(journal.id);
  await answer(master);
  assert.equal((await again).id, journal.id);
  assert.equal(w.$("#blocks").textContent.includes("an okapi sighting"), true);
});

test("with no key given when a save comes (the prompt cancelled), nothing is written, never the clear text", async () => {
  const ledger = await encryptedPage("Ledger", "first ibex");
  const before = (await w.CV.localStore.record(ledger.id)).content;
  const encryptContent = w.CV.encryptContent;
  w.CV.encryptContent = async () => null;
  try {
    await saveTyped("unsaved ibex");
  } finally {
    w.CV.encryptContent = encryptContent;
  }
  assert.equal((await w.CV.localStore.record(ledger.id)).content, before);
  assert.doesNotMatch(await diskText(), /unsaved ibex/);
  w.CV.state.blocks = [{ type: "p", text: "first ibex" }];
});

test("locking with an encrypted page open clears the editor; home shows the padlock as the tree does", async () => {
  await encryptedPage("Locked notes", "a quiet lynx");
  await w.CV.lockVault();
  assert.equal(w.CV.state.current, null);
  assert.equal(w.$("#blocks").textContent.includes("lynx"), false);
  assert.ok([...w.win.document.querySelectorAll("#home .home-card-icon")].some((el) => el.textContent === w.CV.icons.lock));
});

test("versions restore with the encryption of their own shape", async () => {
  const page = await encryptedPage("Versioned", "v1 heron", "v2 heron");
  await saveTyped("v3 heron");
  await saveTyped("v4 heron");
  const versions = await w.CV.api.versions(page.id);
  await w.CV.api.restoreVersion(versions[0].id);
  assert.equal((await w.CV.localStore.record(page.id)).encrypted, 1);
  const plain = await w.CV.api.create({ title: "Plain", content: blocksWith("v1") });
  await w.CV.api.update(plain.id, { content: blocksWith("v2") });
  const [older] = await w.CV.api.versions(plain.id);
  await w.CV.api.restoreVersion(older.id);
  assert.equal((await w.CV.localStore.record(plain.id)).encrypted, 0);
});

test("changing the master password with a wrong current one changes nothing", async () => {
  await unlock();
  const before = await diskText();
  const changing = w.CV.changeMasterPassword();
  await answer("wrong current");
  await changing;
  assert.equal(lastToast(), "Incorrect master password.");
  assert.equal(await diskText(), before);
});

test("changing the master password re-encrypts everything: pages, versions, trashed pages and password blocks", async () => {
  await unlock();
  await encryptedPage("Atlas", "first tapir", "second tapir");
  const trashed = await w.CV.api.create({ title: "Old secrets", content: "[]" });
  await w.CV.api.update(trashed.id, { encrypted: 1, content: await w.CV.encrypt(blocksWith("trashed okapi")) });
  await w.CV.api.update(trashed.id, { content: await w.CV.encrypt(blocksWith("trashed okapi two")) });
  await w.CV.api.del(trashed.id);
  const vaultPage = await w.CV.api.create({ title: "Logins", content: JSON.stringify([{ type: "secret", value: JSON.parse(await w.CV.encrypt("pa55word")) }]) });
  await w.CV.loadTree();

  const previous = master;
  const next = `${previous} renewed`;
  const changing = w.CV.changeMasterPassword();
  await answer(previous);
  await answer(next);
  await answer(next);
  await changing;
  master = next;
  assert.match(lastToast(), /^\d+ page\(s\) re-encrypted with the new password\.$/);
  const db = await w.CV.localStore._db();
  const check = (await db.get("settings", "vaultKeyCheck")).value;
  const fresh = createKeyring(w.win.crypto, next, { salt: check.salt, iter: check.iter });
  const stale = createKeyring(w.win.crypto, previous, { salt: check.salt, iter: check.iter });
  const records = [...await db.getAll("pages"), ...await db.getAll("versions")];
  let encrypted = 0;
  for (const record of records) {
    if (!String(record.content).includes('"ct"')) continue;
    const content = JSON.parse(record.content);
    const payloads = Array.isArray(content) ? content.map((b) => b.value).filter(Boolean) : [content];
    for (const payload of payloads) {
      encrypted += 1;
      assert.equal(payload.salt, check.salt);
      await fresh.open(payload);
      await assert.rejects(stale.open(payload));
    }
  }
  assert.ok(encrypted >= 5, `${encrypted} payloads`);
  assert.match(await fresh.open(JSON.parse((await db.get("pages", trashed.id)).content)), /trashed okapi two/);
  assert.equal(await fresh.open(JSON.parse((await db.get("pages", vaultPage.id)).content)[0].value), "pa55word");
});

test("a password block keeps its secret encrypted even in a plain page", async () => {
  await unlock();
  const page = await w.CV.api.create({ title: "Router", content: JSON.stringify([{ type: "secret", value: "" }]) });
  await w.CV.loadTree();
  await w.CV.openPage(page.id);
  const input = w.$("#blocks .vault-secret-input");
  assert.ok(input, "unlocked: the field is shown");
  input.value = "tapir-login-77";
  input.dispatchEvent(new w.win.Event("input"));
  const deadline = Date.now() + 30000;
  while (typeof w.CV.state.blocks[0].value !== "object" && Date.now() < deadline) await settle(2);
  await w.CV.saveNow();
  const stored = await w.CV.localStore.record(page.id);
  assert.doesNotMatch(stored.content, /tapir/);
  assert.doesNotMatch(w.win.localStorage.getItem("cvPendingEditV1") || "", /tapir/);
  assert.equal(await w.CV.decrypt(JSON.parse(stored.content)[0].value), "tapir-login-77");
  // Locked, the block shows no secret and offers to unlock.
  await w.CV.lockVault();
  assert.equal(w.$("#blocks .vault-secret-input"), null);
  assert.ok(w.$("#blocks .vault-locked button"));
});

/** An encrypted backup of the workspace with a page "Recipe" in it, made with `backup pass`. */
async function backupWithRecipe() {
  await unlock();
  const page = await w.CV.api.create({ title: "Recipe", content: blocksWith("original ibis soup") });
  const creating = w.CV.createEncryptedBackup();
  await answer("backup pass");
  await answer("backup pass");
  return { page, text: await creating };
}

test("the encrypted backup holds no clear text, and a damaged copy restores nothing", async () => {
  const { text } = await backupWithRecipe();
  assert.doesNotMatch(text, /ibis|Recipe/);
  const file = JSON.parse(text);
  const damaged = JSON.stringify({ ...file, data: `${file.data.slice(0, -8)}AAAAAAA=` });
  const before = await diskText();
  const restoring = w.CV.restoreEncryptedBackup(damaged);
  await answer("backup pass");
  assert.equal(await restoring, 0);
  assert.equal(lastToast(), "Wrong password or damaged backup file: nothing was restored.");
  assert.equal(await diskText(), before);
});

test("restoring the encrypted backup asks before replacing pages and keeps the replaced text as a version", async () => {
  const { page, text } = await backupWithRecipe();
  await w.CV.api.update(page.id, { content: blocksWith("changed later"), baseline: null });
  // The local copy is older than the backup's when the clock says so: make the backup win.
  const local = await w.CV.localStore.record(page.id);
  await w.CV.localStore.rewrite({ pages: [{ ...local, updated_at: 1 }] });
  const restoring = w.CV.restoreEncryptedBackup(text);
  await answer("backup pass");
  const question = await confirmWith("Restore");
  assert.match(question, /1 existing page\(s\) will be replaced/);
  const restored = await restoring;
  assert.ok(restored >= 1);
  assert.equal(lastToast(), `Backup restored: ${restored} page(s).`);
  assert.match((await w.CV.localStore.record(page.id)).content, /original ibis soup/);
  const versions = await w.CV.api.versions(page.id);
  assert.ok(versions.some((v) => /changed later/.test(v.content)));
});

test("the confirm panel answers Enter with the focused button", async () => {
  for (const [options, expected] of [[{ danger: true, okText: "Delete" }, false], [{}, true]]) {
    const asking = w.CV.confirmPanel("Sure?", options);
    const card = await waitModal();
    w.win.document.activeElement.dispatchEvent(new w.win.KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    assert.equal(await asking, expected);
    assert.ok(card);
  }
});

test("a copy clears the clipboard 30 s later only when it still holds the copy, and says so when it cannot tell", async () => {
  for (const [readText, expected, notice] of [
    [async (c) => c.text, "", null],
    [async () => "something else", "something else", null],
    [async () => { throw new Error("denied"); }, "hunter", "Clipboard not cleared."],
  ]) {
    const clipboard = { text: "", async writeText(t) { this.text = t; }, readText() { return readText(this); } };
    const timers = [];
    const notices = [];
    const ctx = { ...w.CV.context, win: { crypto: w.win.crypto, navigator: { clipboard } }, setTimeout: (fn, ms) => timers.push({ fn, ms }), toast: (m) => notices.push(m) };
    const views = createSecretViews({ ctx, session: { onChange() {}, held: () => null }, s: (k, vars) => STRINGS.en[k].replace("{error}", vars?.error ?? "") });
    const button = w.win.document.createElement("button");
    button.textContent = "Copy";
    assert.equal(await views.copyAndClear("hunter", button), true);
    assert.equal(button.textContent, "Copied 30s");
    if (expected === "something else") clipboard.text = "something else";
    for (const t of timers) await t.fn();
    assert.deepEqual(timers.map((t) => t.ms).sort((a, b) => a - b), [1500, CLEAR_AFTER_MS]);
    assert.equal(clipboard.text, expected);
    assert.deepEqual(notices, notice ? [notice] : []);
    assert.equal(button.textContent, "Copy");
  }
});

test("the privacy guard lets a clean page through and asks about one with findings", async () => {
  assert.equal(await w.CV.privacyGuardBeforeShare({ title: "Plain" }, { blocks: [{ type: "p", text: "Nothing to see" }] }, "share"), true);
  const page = { title: "Contacts" };
  const payload = { blocks: [{ type: "p", text: "Write to jane.doe@example.org or call +33 6 12 34 56 78" }] };
  for (const [label, expected] of [["Continue anyway", true], ["Cancel", false]]) {
    const asking = w.CV.privacyGuardBeforeShare(page, payload, "share");
    const text = await confirmWith(label);
    assert.match(text, /Privacy Guard/);
    assert.match(text, /2 point\(s\) to check before you share this page\./);
    assert.match(text, /jane\.\.\.org/);
    assert.equal(await asking, expected);
  }
  const closing = w.CV.privacyGuardBeforeShare(page, payload, "share");
  await waitModal();
  w.CV.closeModal();
  assert.equal(await closing, false);
});
