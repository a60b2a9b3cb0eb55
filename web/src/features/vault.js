// Encrypted pages, password blocks, the password generator, the privacy guard and the encrypted
// backup. Everything else reaches them through CV (see shell/surface.js).
import { registerFeature } from "../shell/features.js";
import { STRINGS } from "./vault/strings.js";
import { createSession, CHECK_SETTING } from "./vault/session.js";
import { createKeyring, randomBytes, isPayload, makeKeyCheck, verifyKeyCheck, SALT_BYTES, MASTER_ITERATIONS } from "./vault/crypto.js";
import { sealSecretFields, rekeyWorkspace } from "./vault/records.js";
import { createSecretViews } from "./vault/blocks.js";
import { privacyFindings } from "./vault/guard.js";
import { backupPlain, sealBackup, openBackup, readBackupFile, restoreCounts, backupFileName, MAX_BACKUP_BYTES, BACKUP_EXTENSION } from "./vault/backup.js";
import { blocksOf, parseJson } from "../store/model.js";

const JOURNAL_KEY = "cvPendingEditV1";

registerFeature({
  name: "vault",
  install(ctx) {
    const { CV, win, h } = ctx;
    const { state } = CV;
    const s = ctx.strings(STRINGS);
    const crypto = win.crypto;
    const store = () => CV.localStore;
    // Ciphertext each decrypted-cache entry was read from: a newer save makes the entry stale.
    const cachedFrom = new Map();

    const ask = (message) => ctx.prompt(s("masterTitle"), message, { type: "password" });
    const session = createSession({
      crypto,
      ask,
      toast: ctx.toast,
      s,
      getSetting: (key) => CV.api.getSetting(key),
      setSetting: (key, value) => CV.api.setSetting(key, value),
      async sampleEncrypted() {
        const { pages, versions } = await store().snapshot();
        const page = pages.find((p) => p.encrypted && isPayload(p.content));
        if (page) return page.content;
        const version = versions.find((v) => isPayload(v.content));
        return version ? version.content : null;
      },
      setTimeout: ctx.setTimeout,
      clearTimeout: ctx.clearTimeout,
      onExpire: () => expire(),
    });

    function dropCache() {
      for (const id of Object.keys(state.decryptedCache)) delete state.decryptedCache[id];
      cachedFrom.clear();
    }
    session.onChange((unlocked) => {
      state.key = session.held();
      if (!unlocked) dropCache();
    });

    /** Ten minutes without activity (or "Lock now"): pending edits are written, then the key and the clear text go. */
    async function expire({ manual = false } = {}) {
      if (state.current?.encrypted) {
        try {
          await CV.saveNow();
        } catch {
          /* the page keeps its last stored state */
        }
      }
      session.lock();
      if (state.current?.encrypted) {
        CV.clearEditor();
        await CV.openHome();
        if (!manual) ctx.toast(s("lockedAfterInactivity"));
      }
    }
    for (const type of ["pointerdown", "keydown"]) ctx.doc.addEventListener(type, () => session.touch(), true);

    const remember = (id, content, text) => {
      state.decryptedCache[id] = text;
      cachedFrom.set(id, content);
    };

    /** Blocks of an encrypted record with the held key; throws when it cannot be read. */
    async function openRecord(record, ring) {
      if (cachedFrom.get(record.id) === record.content && typeof state.decryptedCache[record.id] === "string") {
        return JSON.parse(state.decryptedCache[record.id]);
      }
      const text = await ring.open(record.content);
      const blocks = JSON.parse(text);
      if (!Array.isArray(blocks)) throw new Error("Not a block list.");
      remember(record.id, record.content, text);
      return blocks;
    }

    const unreadable = () => {
      ctx.toast(s("incorrect"));
      session.lock();
    };

    // ---------- page life: opening, saving, encrypting ----------

    /** Blocks to show for an encrypted page, or null (cancelled, or the password does not open it). */
    CV.openEncryptedPage = async function openEncryptedPage(page) {
      const ring = await session.ensureKey();
      if (!ring) return null;
      try {
        const blocks = await openRecord(page, ring);
        session.touch();
        return blocks;
      } catch {
        unreadable();
        return null;
      }
    };

    /** The stored content of an encrypted page's blocks, or null when no key is given (nothing is saved then). */
    CV.encryptContent = async function encryptContent(blocks, page) {
      const ring = await session.ensureKey();
      if (!ring) return null;
      const text = JSON.stringify(blocks);
      const content = JSON.stringify(await ring.seal(text));
      if (page?.id) remember(page.id, content, text);
      return content;
    };

    CV.vaultUnlocked = () => Boolean(session.held());

    CV.decryptBlocks = async function decryptBlocks(record) {
      const ring = session.held();
      if (!ring || !record) return null;
      try {
        const full = typeof record.content === "string" ? record : await store().record(record.id);
        if (!full) return null;
        if (!full.encrypted) {
          const blocks = parseJson(full.content, null);
          return Array.isArray(blocks) ? blocks : null;
        }
        return await openRecord(full, ring);
      } catch {
        return null;
      }
    };

    CV.ensureKey = () => session.ensureKey();
    CV.deriveKey = (password, { salt = randomBytes(crypto, SALT_BYTES), iter = MASTER_ITERATIONS } = {}) => createKeyring(crypto, password, { salt, iter });
    const keyOrLocked = (key) => {
      if (!key) throw new Error(s("lockedNow"));
      return key;
    };
    CV.encrypt = async (text, key = session.held()) => JSON.stringify(await keyOrLocked(key).seal(String(text)));
    CV.decrypt = async (payload, key = session.held()) => keyOrLocked(key).open(payload);
    CV.touchLock = () => session.touch();
    CV.lockVault = () => {
      if (state.current?.encrypted) return expire({ manual: true });
      session.lock();
      return Promise.resolve();
    };

    function forgetJournal(id) {
      if (ctx.storage.readJson(JOURNAL_KEY, null, { legacy: "" })?.id === id) ctx.storage.remove(JOURNAL_KEY);
    }

    async function reopen(id) {
      await CV.loadTree();
      await CV.openPage(id, { fromHistory: true, reload: true });
    }

    /** Encrypts a page: its content, its earlier states and the state it leaves all go encrypted, in one write. */
    async function encryptPage(page) {
      const ring = await session.ensureKey();
      if (!ring) return;
      if (state.current?.id === page.id) await CV.saveNow();
      const record = await store().record(page.id);
      if (!record || record.encrypted) return;
      const blocks = blocksOf(record);
      await sealSecretFields(blocks, ring);
      const text = JSON.stringify(blocks);
      const content = JSON.stringify(await ring.seal(text));
      const stamp = ctx.now();
      const versions = [];
      for (const version of await CV.api.versions(page.id)) {
        if (!isPayload(version.content)) versions.push({ ...version, content: JSON.stringify(await ring.seal(String(version.content ?? ""))) });
      }
      versions.push({ id: win.crypto.randomUUID(), page_id: page.id, title: record.title, content: JSON.stringify(await ring.seal(record.content)), created_at: stamp });
      await store().rewrite({ pages: [{ ...record, content, encrypted: 1, updated_at: stamp }], versions });
      forgetJournal(page.id);
      remember(page.id, content, text);
      await reopen(page.id);
    }

    async function decryptPage(page) {
      const ring = await session.ensureKey();
      if (!ring) return;
      if (state.current?.id === page.id) await CV.saveNow();
      const record = await store().record(page.id);
      if (!record || !record.encrypted) return;
      let text;
      try {
        text = await ring.open(record.content);
      } catch {
        unreadable();
        return;
      }
      await CV.patchPage(page.id, { content: text, encrypted: 0 });
      delete state.decryptedCache[page.id];
      cachedFrom.delete(page.id);
      await reopen(page.id);
    }

    const run = (fn) => async (...args) => {
      try {
        return await fn(...args);
      } catch (error) {
        ctx.reportError(error?.message || String(error));
        return null;
      }
    };
    CV.pageMenuExtras.push((page) => ({
      label: page.encrypted ? s("decrypt") : s("encrypt"),
      run: run(() => (page.encrypted ? decryptPage(page) : encryptPage(page))),
    }));

    // ---------- master password: set, change, lock ----------

    async function setMaster() {
      if (await session.ensureKey()) ctx.toast(s("masterSet"));
    }

    async function changeMaster() {
      const current = await ctx.prompt(s("changeTitle"), s("currentPrompt"), { type: "password" });
      if (!current) return;
      const check = await session.readCheck();
      const old = createKeyring(crypto, current, { salt: check?.salt ?? randomBytes(crypto, SALT_BYTES), iter: check?.iter ?? MASTER_ITERATIONS });
      if (check && !(await verifyKeyCheck(old, check))) {
        ctx.toast(s("incorrect"));
        return;
      }
      const password = await session.askNew(s("newPrompt"));
      if (!password) return;
      const next = createKeyring(crypto, password, { salt: randomBytes(crypto, SALT_BYTES), iter: MASTER_ITERATIONS });
      const openId = state.current?.id;
      if (openId) await CV.saveNow();
      let rewritten;
      try {
        rewritten = await rekeyWorkspace(await store().snapshot(), old, next);
      } catch (error) {
        if (!error?.page) throw error;
        ctx.toast(s("failedOn", { title: error.page.title || s("untitled") }));
        return;
      }
      await store().rewrite({ pages: rewritten.pages, versions: rewritten.versions, settings: [{ key: CHECK_SETTING, value: await makeKeyCheck(next) }] });
      dropCache();
      session.hold(next);
      // The open page's blocks hold payloads of the old key: read them again.
      if (openId && state.current?.id === openId) await CV.openPage(openId, { fromHistory: true, reload: true });
      ctx.toast(s("reencrypted", { n: rewritten.encryptedPages }));
    }

    // ---------- blocks and generator ----------

    const views = createSecretViews({ ctx, session, s });
    CV.secretEl = views.secretEl;
    CV.credEl = views.credEl;
    CV.openPasswordGenerator = views.openGenerator;

    // ---------- privacy guard ----------

    CV.privacyGuardScan = (page, blocks = null) => privacyFindings(page, blocks ?? (page && !page.encrypted ? blocksOf(page) : []));

    CV.privacyGuardBeforeShare = function privacyGuardBeforeShare(page, payload, actionLabel) {
      const blocks = Array.isArray(payload?.blocks) ? payload.blocks : null;
      const findings = CV.privacyGuardScan(page, blocks);
      if (!findings.length) return Promise.resolve(true);
      return new Promise((resolve) => {
        // The first answer counts: closing the modal afterwards answers "cancel" to a settled promise.
        const finish = (value) => {
          resolve(value);
          ctx.closeModal();
        };
        const list = h("ul", { className: "vault-findings" }, ...findings.map((f) => h("li", { className: `vault-finding ${f.level}` },
          h("strong", { text: `${s(f.level)} · ${s(f.key)}` }),
          f.samples.length ? h("span", { text: ` ${f.samples.join(", ")}` }) : h("span", { text: ` ${s(`${f.key}Detail`)}` }))));
        ctx.showModal(h("div", { className: "modal-prompt vault-guard", attrs: { role: "alertdialog" } },
          h("h3", { text: s("guardTitle") }),
          h("p", { text: s("guardSummary", { n: findings.length, action: actionLabel || "" }) }),
          list,
          h("div", { className: "modal-actions" },
            h("button", { className: "btn", type: "button", text: s("cancel"), on: { click: () => finish(false) } }),
            h("button", { className: "btn", type: "button", text: s("privacyCenter"), on: { click: () => { finish(false); ctx.routes.open("privacy"); } } }),
            h("button", { className: "btn primary danger", type: "button", text: s("continueAnyway"), on: { click: () => finish(true) } }))),
        { onClose: () => finish(false) });
      });
    };

    // ---------- encrypted backup ----------

    function download(name, text) {
      const url = win.URL.createObjectURL(new win.Blob([text], { type: "application/json" }));
      const a = h("a", { href: url, download: name, className: "hidden" });
      ctx.doc.body.append(a);
      a.click();
      a.remove();
      ctx.setTimeout(() => win.URL.revokeObjectURL(url), 10000);
    }

    async function createBackup() {
      const password = await ctx.prompt(s("backupPassword"), "", { type: "password" });
      if (!password) return null;
      const again = await ctx.prompt(s("backupPassword"), s("repeatPrompt"), { type: "password" });
      if (again === null) return null;
      if (again !== password) {
        ctx.toast(s("mismatch"));
        return null;
      }
      if (state.current) await CV.saveNow();
      const { pages } = await store().snapshot();
      const plain = backupPlain({
        now: ctx.now(),
        workspaces: ctx.storage.readJson("cvWorkspaces", undefined, { legacy: "" }),
        activeWorkspace: ctx.storage.readText("activeWorkspace") || undefined,
        pages,
        keyCheck: await session.readCheck(),
      });
      const text = await sealBackup(crypto, password, plain);
      const name = backupFileName(ctx.today());
      download(name, text);
      ctx.toast(s("backupCreated", { name }));
      return text;
    }

    /** Restores a backup file's text; returns the number of pages written, or 0. */
    async function restoreBackupText(text) {
      if (!readBackupFile(text)) {
        ctx.toast(s("restoreFailed"));
        return 0;
      }
      const password = await ctx.prompt(s("backupPassword"), "", { type: "password" });
      if (!password) return 0;
      let plain;
      try {
        plain = await openBackup(crypto, password, text);
      } catch {
        ctx.toast(s("restoreFailed"));
        return 0;
      }
      const { pages: local } = await store().snapshot();
      const counts = restoreCounts(plain.pages, new Map(local.map((p) => [p.id, p.updated_at])));
      const ok = await ctx.confirm(s("restoreConfirm", { n: counts.total, replaced: counts.replaced, kept: counts.kept }), { title: s("restoreConfirmTitle"), okText: s("restoreOk") });
      if (!ok) return 0;
      if (state.current) await CV.saveNow();
      const { imported } = await CV.api.importJson({ pages: plain.pages }, { keepVersions: true });
      if (Array.isArray(plain.workspaces)) ctx.storage.writeJson("cvWorkspaces", plain.workspaces);
      if (typeof plain.activeWorkspace === "string" && plain.activeWorkspace) {
        ctx.storage.writeText("activeWorkspace", plain.activeWorkspace);
        state.activeWorkspace = plain.activeWorkspace;
      }
      if (isPayload(plain.keyCheck) && !(await session.readCheck())) await CV.api.setSetting(CHECK_SETTING, plain.keyCheck);
      await CV.loadTree();
      const openId = state.current?.id;
      if (openId && plain.pages.some((p) => p.id === openId)) await CV.openPage(openId, { fromHistory: true, reload: true });
      ctx.toast(s("restored", { n: imported }));
      return imported;
    }

    function pickBackup() {
      const picker = h("input", { type: "file", className: "hidden", attrs: { accept: `${BACKUP_EXTENSION},.json,application/json` } });
      picker.addEventListener("change", run(async () => {
        const file = picker.files?.[0];
        picker.remove();
        if (!file) return;
        if (file.size > MAX_BACKUP_BYTES) {
          ctx.toast(s("fileTooLarge"));
          return;
        }
        await restoreBackupText(await file.text());
      }));
      picker.addEventListener("cancel", () => picker.remove());
      ctx.doc.body.append(picker);
      picker.click();
    }

    CV.openEncryptedBackup = function openEncryptedBackup() {
      const body = h("div", { className: "vault-backup" },
        h("div", { className: "setting-actions" },
          h("button", { className: "btn primary", type: "button", text: s("createBackup"), on: { click: run(createBackup) } }),
          h("button", { className: "btn", type: "button", text: s("restoreBackup"), on: { click: pickBackup } })));
      return ctx.openToolPage(s("backupTitle"), s("backupSubtitle"), body, { className: "vault-backup-view", route: "encrypted-backup" });
    };
    ctx.routes.set("encrypted-backup", () => CV.openEncryptedBackup());
    // For tests and the palette: the same steps without a file picker.
    CV.restoreEncryptedBackup = run(restoreBackupText);
    CV.createEncryptedBackup = createBackup;

    // ---------- settings ----------

    CV.settingsExtras.push(() => h("section", { className: "settings-vault" },
      h("h2", { text: s("settingsTitle") }),
      h("p", { className: "muted", text: s("settingsIntro") }),
      h("div", { className: "setting-actions" },
        h("button", { className: "btn", type: "button", text: s("setMaster"), on: { click: run(setMaster) } }),
        h("button", { className: "btn", type: "button", text: s("changeTitle"), on: { click: run(changeMaster) } }),
        h("button", { className: "btn", type: "button", text: s("lockNow"), on: { click: run(async () => { await CV.lockVault(); ctx.toast(s("lockedNow")); }) } }),
        h("button", { className: "btn", type: "button", text: s("generatorTitle"), on: { click: () => CV.openPasswordGenerator() } }),
        h("button", { className: "btn", type: "button", text: s("backupTitle"), on: { click: () => CV.openEncryptedBackup() } }))));
    CV.changeMasterPassword = run(changeMaster);
  },
});
