// The master key's life: asked once for concurrent needs, checked at the prompt, dropped after
// ten minutes without activity.
import { test } from "node:test";
import assert from "node:assert/strict";
import { webcrypto as crypto } from "node:crypto";
import { createSession, LOCK_AFTER_MS, CHECK_SETTING } from "../../src/features/vault/session.js";
import { STRINGS } from "../../src/features/vault/strings.js";

function fixture(answers) {
  const settings = new Map();
  const timers = new Map();
  let nextTimer = 1;
  const asked = [];
  const toasts = [];
  let expired = 0;
  const session = createSession({
    crypto,
    ask: async (message) => { asked.push(message); return answers.shift() ?? null; },
    toast: (m) => toasts.push(m),
    s: (key) => STRINGS.en[key],
    getSetting: async (key) => settings.get(key),
    setSetting: async (key, value) => { settings.set(key, value); },
    sampleEncrypted: async () => null,
    setTimeout: (fn, ms) => { const id = nextTimer++; timers.set(id, { fn, ms }); return id; },
    clearTimeout: (id) => timers.delete(id),
    onExpire: () => { expired += 1; },
  });
  const fire = () => { for (const [id, t] of [...timers]) { timers.delete(id); t.fn(); } };
  return { session, settings, timers, asked, toasts, fire, expired: () => expired };
}

test("the first password is asked twice and leaves a key-check record; a mismatch holds nothing", async () => {
  const bad = fixture(["one", "two"]);
  assert.equal(await bad.session.ensureKey(), null);
  assert.deepEqual(bad.toasts, ["Passwords do not match."]);
  assert.equal(bad.settings.size, 0);

  const f = fixture(["pw", "pw"]);
  const [a, b] = await Promise.all([f.session.ensureKey(), f.session.ensureKey()]);
  assert.ok(a && a === b, "one prompt serves both");
  assert.deepEqual(f.asked, ["For encrypted pages:", "Type the password again:"]);
  assert.equal(f.settings.get(CHECK_SETTING).v, 2);
});

test("with a key-check record a wrong password is refused at the prompt", async () => {
  const f = fixture(["right", "right", "wrong", "right"]);
  await f.session.ensureKey();
  f.session.lock();
  assert.equal(await f.session.ensureKey(), null);
  assert.deepEqual(f.toasts, ["Incorrect master password."]);
  assert.ok(await f.session.ensureKey());
});

test("ten minutes without activity drop the key; activity restarts the count", async () => {
  const f = fixture(["pw", "pw"]);
  await f.session.ensureKey();
  assert.deepEqual([...f.timers.values()].map((t) => t.ms), [LOCK_AFTER_MS]);
  f.session.touch();
  assert.equal(f.timers.size, 1, "a single timer, restarted");
  f.fire();
  assert.equal(f.expired(), 1);
  f.session.lock();
  assert.equal(f.session.held(), null);
  f.session.touch();
  assert.equal(f.timers.size, 0, "no timer runs without a key");
});
