// Password and credential blocks, the strength bar, copies that clear themselves and the
// password generator dialog. Secret fields hold encrypted payloads; the clear text lives only in
// the inputs while the master key is held.
import { isPayload } from "./crypto.js";
import { generatePassword, passwordStrength, strengthColor, DEFAULT_LENGTH, MIN_LENGTH, MAX_LENGTH } from "./password.js";

export const CLEAR_AFTER_MS = 30000;
const COPIED_LABEL_MS = 1500;

/** ctx: the workspace context; session: ./session.js; s: strings. */
export function createSecretViews({ ctx, session, s }) {
  const { h, win } = ctx;
  const crypto = win.crypto;
  const mounted = new Set();
  session.onChange(() => {
    for (const view of [...mounted]) {
      if (!view.root.isConnected) mounted.delete(view);
      else view.draw();
    }
  });

  function strengthBar() {
    const fill = h("span", { className: "vault-strength-fill" });
    const bar = h("div", { className: "vault-strength", title: s("strength"), attrs: { role: "meter", "aria-label": s("strength"), "aria-valuemin": "0", "aria-valuemax": "5" } }, fill);
    const update = (password) => {
      const score = passwordStrength(password);
      fill.style.width = `${score * 20}%`;
      fill.style.background = strengthColor(score);
      bar.setAttribute("aria-valuenow", String(score));
      bar.dataset.score = String(score);
    };
    update("");
    return { bar, update };
  }

  /**
   * Copies a text and, 30 s later, empties the clipboard when it still holds exactly that text.
   * A clipboard that cannot be read is left as it is, and the user is told.
   */
  async function copyAndClear(text, button) {
    const clipboard = win.navigator.clipboard;
    try {
      await clipboard.writeText(text);
    } catch (error) {
      ctx.toast(s("copyFailed", { error: error?.message || String(error) }));
      return false;
    }
    if (button) {
      const label = button.textContent;
      button.textContent = s("copied");
      ctx.setTimeout(() => { button.textContent = label; }, COPIED_LABEL_MS);
    }
    ctx.setTimeout(async () => {
      try {
        if ((await clipboard.readText()) === text) await clipboard.writeText("");
      } catch {
        ctx.toast(s("notCleared"));
      }
    }, CLEAR_AFTER_MS);
    return true;
  }

  const copyButton = (getText) => {
    const button = h("button", { className: "btn small", type: "button", text: s("copy"), title: s("copyTitle") });
    button.addEventListener("click", () => {
      const text = getText();
      if (text) copyAndClear(text, button);
    });
    return button;
  };

  /**
   * A masked input bound to one secret field of a block. Every change is encrypted before it is
   * stored in the block; only the newest change lands.
   */
  function secretInput(block, field, { onValue } = {}) {
    const ring = session.held();
    const input = h("input", { type: "password", className: "vault-secret-input", placeholder: s("placeholder"), attrs: { autocomplete: "off", spellcheck: "false", "aria-label": s("password") } });
    let seq = 0;
    const store = (text) => {
      const mine = ++seq;
      onValue?.(text);
      const sealing = text ? ring.seal(text) : Promise.resolve("");
      sealing.then((value) => {
        if (mine !== seq || session.held() !== ring) return;
        block[field] = value;
        ctx.CV.scheduleSave();
      }).catch((error) => ctx.toast(error?.message || String(error)));
    };
    input.addEventListener("input", () => store(input.value));
    const stored = block[field];
    if (isPayload(stored)) {
      input.disabled = true;
      ring.open(stored).then((text) => {
        input.value = text;
        onValue?.(text);
      }).catch(() => {
        ctx.toast(s("incorrect"));
      }).finally(() => { input.disabled = false; });
    } else if (typeof stored === "string" && stored) {
      // A password kept in the clear by an older copy is encrypted as soon as it is seen.
      input.value = stored;
      onValue?.(stored);
      store(stored);
    }
    return { input, set(text) { input.value = text; store(text); } };
  }

  const showToggle = (input) => h("button", {
    className: "btn small", type: "button", text: s("show"),
    on: { click: (e) => {
      input.type = input.type === "password" ? "text" : "password";
      e.currentTarget.textContent = input.type === "password" ? s("show") : s("hide");
    } },
  });

  /** The row offered while no key is held. */
  function lockedRow(block, fields, draw) {
    const filled = fields.some((f) => block[f]);
    const button = h("button", { className: "btn small", type: "button", text: s("unlock"), on: { click: async () => { if (await session.ensureKey()) draw(); } } });
    // A workspace without a master password yet is offered to set one.
    session.hasCheck().then((has) => { if (!has) button.textContent = s("setMaster"); }).catch(() => {});
    return h("div", { className: "vault-locked" }, h("span", { className: "muted", text: filled ? s("lockedSecret") : s("needsKey") }), button);
  }

  function mount(root, draw) {
    const view = { root, draw };
    mounted.add(view);
    draw();
    return root;
  }

  /** Secret block { type: "secret", value }. */
  function secretEl(block) {
    const root = h("div", { className: "secret-body vault-block" });
    const draw = () => {
      ctx.clear(root);
      if (!session.held()) {
        root.append(lockedRow(block, ["value"], draw));
        return;
      }
      const meter = strengthBar();
      const secret = secretInput(block, "value", { onValue: meter.update });
      root.append(
        h("div", { className: "vault-row" }, secret.input, showToggle(secret.input), copyButton(() => secret.input.value),
          h("button", { className: "btn small", type: "button", text: s("generate"), on: { click: () => secret.set(generatePassword(crypto)) } })),
        meter.bar);
    };
    return mount(root, draw);
  }

  /** Credential block { type: "cred", site, url, user, pass, notes }. */
  function credEl(block) {
    const root = h("div", { className: "cred-body vault-block" });
    const plain = (field, type = "text") => {
      const input = h(field === "notes" ? "textarea" : "input", { type: field === "notes" ? undefined : type, className: "vault-cred-input", value: String(block[field] ?? ""), attrs: { autocomplete: "off", "aria-label": s(field === "user" ? "username" : field) } });
      if (field === "notes") input.value = String(block[field] ?? "");
      input.addEventListener("input", () => {
        block[field] = input.value;
        ctx.CV.scheduleSave();
      });
      return input;
    };
    const row = (label, ...children) => h("div", { className: "cred-row vault-row" }, h("span", { className: "vault-label", text: label }), ...children);
    const draw = () => {
      ctx.clear(root);
      const site = plain("site");
      const url = plain("url", "url");
      const user = plain("user");
      root.append(
        row(s("site"), site, copyButton(() => site.value)),
        row(s("url"), url, copyButton(() => url.value)),
        row(s("username"), user, copyButton(() => user.value)));
      if (!session.held()) {
        root.append(row(s("password"), lockedRow(block, ["pass"], draw)));
      } else {
        const meter = strengthBar();
        const pass = secretInput(block, "pass", { onValue: meter.update });
        root.append(
          row(s("password"), pass.input, copyButton(() => pass.input.value)),
          row("", h("div", { className: "vault-row vault-cred-tools" }, showToggle(pass.input),
            h("button", { className: "btn small", type: "button", text: s("generate"), on: { click: () => pass.set(generatePassword(crypto)) } }), meter.bar)));
      }
      root.append(row(s("notes"), plain("notes")));
    };
    return mount(root, draw);
  }

  /** The generator dialog: a password, its strength, length 8–40, symbols, regenerate and copy. */
  function openGenerator() {
    const output = h("input", { className: "modal-input vault-generated", attrs: { readonly: "readonly", "aria-label": s("generatorTitle"), spellcheck: "false" } });
    const meter = strengthBar();
    const lengthValue = h("span", { className: "vault-length-value", text: String(DEFAULT_LENGTH) });
    const length = h("input", { type: "range", min: String(MIN_LENGTH), max: String(MAX_LENGTH), value: String(DEFAULT_LENGTH), attrs: { "aria-label": s("length") } });
    const symbols = h("input", { type: "checkbox", checked: true });
    const regenerate = () => {
      output.value = generatePassword(crypto, { length: Number(length.value), symbols: symbols.checked });
      lengthValue.textContent = length.value;
      meter.update(output.value);
    };
    length.addEventListener("input", regenerate);
    symbols.addEventListener("change", regenerate);
    const copy = h("button", { className: "btn primary", type: "button", text: s("copy30") });
    copy.addEventListener("click", () => copyAndClear(output.value, copy));
    const body = h("div", { className: "modal-prompt vault-generator" },
      h("h3", { text: s("generatorTitle") }),
      output,
      meter.bar,
      h("label", { className: "setting" }, h("span", { text: s("length") }), length, lengthValue),
      h("label", { className: "setting" }, symbols, h("span", { text: s("symbols") })),
      h("div", { className: "modal-actions" },
        h("button", { className: "btn", type: "button", text: s("regenerate"), on: { click: regenerate } }),
        copy));
    regenerate();
    ctx.showModal(body);
    return output.value;
  }

  return { secretEl, credEl, openGenerator, copyAndClear, strengthBar };
}
