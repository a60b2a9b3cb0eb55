// The master key of the session: asked for when first needed, checked against the workspace's
// key-check record, held in memory only and dropped after ten minutes without a click or a key.
import { createKeyring, makeKeyCheck, verifyKeyCheck, randomBytes, isPayload, SALT_BYTES, MASTER_ITERATIONS } from "./crypto.js";

export const CHECK_SETTING = "vaultKeyCheck";
export const LOCK_AFTER_MS = 600000;

/**
 * deps: { crypto, ask(message, { repeat }) → Promise<string | null>, toast, s, getSetting, setSetting,
 * sampleEncrypted() → a stored payload of this workspace or null, setTimeout, clearTimeout }.
 */
export function createSession(deps) {
  const { crypto, ask, toast, s } = deps;
  let ring = null;
  let asking = null;
  let timer = null;
  const listeners = new Set();
  const notify = () => {
    for (const fn of [...listeners]) {
      try {
        fn(Boolean(ring));
      } catch {
        /* one view failing must not keep the others locked or unlocked */
      }
    }
  };

  const readCheck = async () => {
    const check = await deps.getSetting(CHECK_SETTING);
    return isPayload(check) ? check : null;
  };

  function touch() {
    if (!ring) return;
    deps.clearTimeout(timer);
    timer = deps.setTimeout(() => deps.onExpire?.(), LOCK_AFTER_MS);
  }

  function hold(next) {
    ring = next;
    touch();
    notify();
    return ring;
  }

  function lock() {
    deps.clearTimeout(timer);
    timer = null;
    const had = Boolean(ring);
    ring = null;
    if (had) notify();
  }

  /** A new password, asked twice; null when cancelled or the two differ. */
  async function askNew(message) {
    const first = await ask(message);
    if (!first) return null;
    const again = await ask(s("repeatPrompt"));
    if (again === null) return null;
    if (again !== first) {
      toast(s("mismatch"));
      return null;
    }
    return first;
  }

  async function unlock() {
    const check = await readCheck();
    if (check) {
      const password = await ask(s("masterPrompt"));
      if (!password) return null;
      const candidate = createKeyring(crypto, password, { salt: check.salt, iter: check.iter });
      if (!(await verifyKeyCheck(candidate, check))) {
        toast(s("incorrect"));
        return null;
      }
      return hold(candidate);
    }
    // The workspace's first master password.
    const password = await askNew(s("masterPrompt"));
    if (!password) return null;
    const candidate = createKeyring(crypto, password, { salt: randomBytes(crypto, SALT_BYTES), iter: MASTER_ITERATIONS });
    // Encrypted data already here (restored from a backup) must open with it.
    const sample = await deps.sampleEncrypted();
    if (sample) {
      try {
        await candidate.open(sample);
      } catch {
        toast(s("incorrect"));
        return null;
      }
    }
    await deps.setSetting(CHECK_SETTING, await makeKeyCheck(candidate));
    return hold(candidate);
  }

  return {
    /** The held keyring, or null. */
    held: () => ring,
    /** The held keyring, or asks for the master password; null when cancelled or wrong. One prompt at a time. */
    ensureKey() {
      if (ring) return Promise.resolve(ring);
      if (!asking) asking = unlock().finally(() => { asking = null; });
      return asking;
    },
    hasCheck: async () => Boolean(await readCheck()),
    readCheck,
    askNew,
    hold,
    lock,
    touch,
    /** fn(unlocked) after every lock or unlock; returns a function that stops it. */
    onChange(fn) {
      listeners.add(fn);
      return () => listeners.delete(fn);
    },
  };
}
