// Password generation and strength, the privacy findings, payloads and the backup file format.
import { test } from "node:test";
import assert from "node:assert/strict";
import { webcrypto as crypto } from "node:crypto";
import { generatePassword, passwordStrength, strengthColor, LETTERS_AND_DIGITS, SYMBOLS } from "../../src/features/vault/password.js";
import { privacyFindings, maskValue } from "../../src/features/vault/guard.js";
import { createKeyring, toBase64, fromBase64, isPayload } from "../../src/features/vault/crypto.js";
import { rekeyContent, rekeyWorkspace } from "../../src/features/vault/records.js";
import { backupPlain, sealBackup, openBackup, restoreCounts } from "../../src/features/vault/backup.js";

test("generated passwords use only the alphabet, at the asked length", () => {
  for (const [options, alphabet, length] of [
    [{}, LETTERS_AND_DIGITS + SYMBOLS, 18],
    [{ length: 8, symbols: false }, LETTERS_AND_DIGITS, 8],
    [{ length: 40, symbols: true }, LETTERS_AND_DIGITS + SYMBOLS, 40],
  ]) {
    const seen = new Set();
    for (let i = 0; i < 200; i += 1) {
      const password = generatePassword(crypto, options);
      assert.equal(password.length, length);
      for (const ch of password) {
        assert.ok(alphabet.includes(ch), `${ch} is outside the alphabet`);
        seen.add(ch);
      }
    }
    for (const confusing of "lIO01") assert.ok(!seen.has(confusing));
    // 200 draws reach nearly every character: the pick is not stuck on part of the alphabet.
    assert.ok(seen.size > alphabet.length - 4, `${seen.size} of ${alphabet.length}`);
  }
});

test("strength scores and colours", () => {
  for (const [password, score, colour] of [
    ["", 0, "#e06c75"],
    ["aA1!bcde", 4, "#98c379"],
    ["aaaaaaaaaaaaaa", 2, "#d19a66"],
    ["abcdefgh1", 2, "#d19a66"],
    ["Abcdefgh1", 3, "#e5c07b"],
    ["Abcdefgh1!xyzW", 5, "#98c379"],
  ]) {
    assert.equal(passwordStrength(password), score, password);
    assert.equal(strengthColor(score), colour);
  }
});

test("privacy findings: contact details, tokens, words, secret blocks", () => {
  const hex = "a3f9".repeat(10);
  const page = { title: "Contacts", tags: "", category: "" };
  const blocks = [{ type: "p", text: "Call +33 6 12 34 56 78 or mail jane.doe@example.org" }, { type: "p", text: `key <b>${hex}</b>` }];
  const found = privacyFindings(page, blocks);
  const byKey = Object.fromEntries(found.map((f) => [f.key, f]));
  assert.equal(byKey.emails.level, "medium");
  assert.equal(byKey.phones.level, "medium");
  assert.equal(byKey.tokens.level, "high");
  assert.deepEqual(byKey.tokens.samples, [maskValue(hex)]);
  assert.equal(maskValue(hex), "a3f9...3f9");
  assert.equal(maskValue("short"), "short");
  assert.deepEqual(privacyFindings({ title: "Plain", encrypted: 0 }, [{ type: "p", text: "Nothing here" }]), []);
  const secret = privacyFindings({ title: "Logins", encrypted: 1 }, [{ type: "cred", site: "x", pass: { v: 2 } }, { type: "p", text: "Mot de passe du Wi-Fi, numéro fiscal, santé" }]);
  assert.deepEqual(secret.map((f) => f.key), ["encryptedPage", "secretBlock", "sensitiveWords", "personalData"]);
});

test("payloads: fresh IVs, any salt readable with the password, large texts", async () => {
  const ring = createKeyring(crypto, "correct horse", { salt: crypto.getRandomValues(new Uint8Array(16)), iter: 1000 });
  const a = await ring.seal("same text");
  const b = await ring.seal("same text");
  assert.ok(isPayload(a) && isPayload(JSON.stringify(b)));
  assert.notEqual(a.iv, b.iv);
  assert.equal(await ring.open(JSON.stringify(b)), "same text");
  const other = createKeyring(crypto, "correct horse", { salt: crypto.getRandomValues(new Uint8Array(16)), iter: 1000 });
  assert.equal(await other.open(a), "same text");
  const wrong = createKeyring(crypto, "wrong", { salt: a.salt, iter: 1000 });
  await assert.rejects(wrong.open(a));
  // Megabytes of bytes (an image as a data address) go through Base64 without a stack overflow.
  const big = crypto.getRandomValues(new Uint8Array(65536 * 20).subarray(0, 65536));
  const large = new Uint8Array(3 * 1024 * 1024);
  for (let i = 0; i < large.length; i += big.length) large.set(big.subarray(0, Math.min(big.length, large.length - i)), i);
  assert.deepEqual(fromBase64(toBase64(large)), large);
  assert.throws(() => fromBase64("not base64!"));
});

test("re-keying: everything or a named failure", async () => {
  const salt = () => crypto.getRandomValues(new Uint8Array(16));
  const old = createKeyring(crypto, "old", { salt: salt(), iter: 1000 });
  const next = createKeyring(crypto, "new", { salt: salt(), iter: 1000 });
  const blocks = [{ type: "p", text: "clear" }, { type: "secret", value: await old.seal("s3cret") }];
  const plainPage = { id: "a", title: "A", sort: 1, content: JSON.stringify(blocks) };
  const lockedPage = { id: "b", title: "B", sort: 2, encrypted: 1, content: JSON.stringify(await old.seal(JSON.stringify(blocks))) };
  const untouched = { id: "c", title: "C", sort: 3, content: "[]" };
  const out = await rekeyWorkspace({ pages: [plainPage, lockedPage, untouched], versions: [{ id: "v", page_id: "b", content: lockedPage.content }] }, old, next);
  assert.deepEqual(out.pages.map((p) => p.id), ["a", "b"]);
  assert.equal(out.encryptedPages, 1);
  const reread = JSON.parse(await next.open(out.versions[0].content));
  assert.equal(await next.open(reread[1].value), "s3cret");
  assert.equal(JSON.parse(out.pages[0].content)[1].value.salt, next.salt);
  const stranger = createKeyring(crypto, "stranger", { salt: salt(), iter: 1000 });
  const foreign = { id: "d", title: "Foreign", sort: 0, deleted_at: 5, encrypted: 1, content: JSON.stringify(await stranger.seal("[]")) };
  await assert.rejects(rekeyWorkspace({ pages: [plainPage, foreign], versions: [] }, old, next), (e) => e.page.title === "Foreign");
  assert.equal(await rekeyContent("not json", old, next), null);
});

test("backup file: round trip, wrong password, damaged data, counts", async () => {
  const pages = [{ id: "p1", title: "One", content: "[]", updated_at: 10 }, { id: "p2", title: "Gone", deleted_at: 3, updated_at: 10 }];
  const plain = backupPlain({ now: 1, workspaces: [{ id: "personal", name: "Personal" }], activeWorkspace: "all", pages });
  const text = await sealBackup(crypto, "backup pw", plain);
  const file = JSON.parse(text);
  assert.deepEqual(Object.keys(file), ["v", "alg", "salt", "iv", "data"]);
  assert.equal(file.alg, "PBKDF2-SHA256-AES-GCM");
  assert.ok(!text.includes("One"));
  assert.deepEqual((await openBackup(crypto, "backup pw", text)).pages.map((p) => p.id), ["p1"]);
  await assert.rejects(openBackup(crypto, "other", text));
  const damaged = JSON.stringify({ ...file, data: file.data.slice(0, 10) + (file.data[10] === "A" ? "B" : "A") + file.data.slice(11) });
  await assert.rejects(openBackup(crypto, "backup pw", damaged));
  await assert.rejects(openBackup(crypto, "backup pw", "{ not json"));
  assert.deepEqual(restoreCounts([{ id: "a", updated_at: 5 }, { id: "b", updated_at: 5 }, { id: "c", updated_at: 5 }, { id: "d", updated_at: 5 }], new Map([["b", 4], ["c", 9], ["d", 5]])), { total: 3, added: 1, replaced: 1, kept: 1 });
});
