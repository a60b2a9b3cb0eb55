// Encrypted page cost: key derivation, and one save (seal) and one opening (open) of pages of 10 KB,
// 1 MB and 4 MB of block JSON (a pasted image is a data address of megabytes). Alternates the
// workspace's Base64 (byte table) with a baseline built from String.fromCharCode chunks and btoa,
// in the same run, and prints the ratio. Usage: node bench/vault-crypto.mjs
import { webcrypto as crypto } from "node:crypto";
import { performance } from "node:perf_hooks";
import { createKeyring, toBase64, fromBase64 } from "../web/src/features/vault/crypto.js";

const ROUNDS = 7;

function baselineToBase64(bytes) {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}
function baselineFromBase64(text) {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) out[i] = binary.charCodeAt(i);
  return out;
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
async function time(fn) {
  const t0 = performance.now();
  await fn();
  return performance.now() - t0;
}

const derive = [];
for (let r = 0; r < 3; r += 1) {
  const ring = createKeyring(crypto, "bench password", { salt: crypto.getRandomValues(new Uint8Array(16)) });
  derive.push(await time(() => ring.keyFor(ring.salt, ring.iter)));
}
console.log(`key derivation (PBKDF2-SHA256, 150,000 iterations): ${median(derive).toFixed(1)} ms`);

const ring = createKeyring(crypto, "bench password", { salt: crypto.getRandomValues(new Uint8Array(16)) });
await ring.keyFor(ring.salt, ring.iter);
for (const size of [10e3, 1e6, 4e6]) {
  const text = JSON.stringify([{ type: "image", url: `data:image/png;base64,${"QUJD".repeat(Math.ceil(size / 4))}`.slice(0, size) }]);
  const seal = [], open = [];
  for (let r = 0; r < ROUNDS; r += 1) {
    let payload;
    seal.push(await time(async () => { payload = await ring.seal(text); }));
    open.push(await time(() => ring.open(payload)));
  }
  const bytes = crypto.getRandomValues(new Uint8Array(65536));
  const data = new Uint8Array(size);
  for (let i = 0; i < size; i += bytes.length) data.set(bytes.subarray(0, Math.min(bytes.length, size - i)), i);
  const ours = [], base = [];
  for (let r = 0; r < ROUNDS; r += 1) {
    // Alternated: each round runs both, in turn.
    ours.push(await time(() => fromBase64(toBase64(data))));
    base.push(await time(() => baselineFromBase64(baselineToBase64(data))));
  }
  console.log(`${(size / 1e6).toFixed(2)} MB page: seal ${median(seal).toFixed(1)} ms, open ${median(open).toFixed(1)} ms; ` +
    `Base64 round trip ${median(ours).toFixed(1)} ms vs baseline ${median(base).toFixed(1)} ms (ratio ${(median(ours) / median(base)).toFixed(2)})`);
}
