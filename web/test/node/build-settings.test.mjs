// Build settings: the outside services' addresses are baked into the bundles at build time.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, readdir, readFile, rm } from "node:fs/promises";
import { join } from "node:path";
import { tmpdir } from "node:os";
import { buildWorkspace, serviceAddress, DEFAULT_FAVICON_SERVICE, asciiOnly } from "../../build.mjs";
import vm from "node:vm";

test("the favicon and translation services given to the build are the ones the bundles use", async () => {
  const dir = await mkdtemp(join(tmpdir(), "vantrel-build-"));
  try {
    const out = await buildWorkspace({ out: join(dir, "web"), faviconService: "http://127.0.0.1:8123/icons/", translateService: "http://127.0.0.1:8124/tr" });
    const bundles = await Promise.all((await readdir(join(out, "assets"))).filter((f) => f.endsWith(".js")).map((f) => readFile(join(out, "assets", f), "utf8")));
    const text = bundles.join("\n");
    assert.ok(text.includes('"http://127.0.0.1:8123/icons"'), "favicon service without its trailing slash");
    assert.ok(text.includes('"http://127.0.0.1:8124/tr"'));
    assert.ok(!text.includes(DEFAULT_FAVICON_SERVICE));
    assert.doesNotMatch(text, /[\u0080-\uffff]/, "scripts are plain ASCII");
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});

test("a service address must be a plain http(s) address", () => {
  for (const bad of ["javascript:alert(1)", "file:///etc/passwd", "https://x.test/icons?sz=1", "https://u:p@x.test/", "https://x.test/#a", "not an address"]) {
    assert.throws(() => serviceAddress("favicon service", bad), /favicon service address/, bad);
  }
  assert.equal(serviceAddress("favicon service", "https://icons.example/s2/"), "https://icons.example/s2");
});

test("escaping a script to ASCII keeps what its strings, names and regular expressions mean", () => {
  const source = `({
    words: ["Téléchargement", "設定", "🎧"],
    french: /[àâçéèêëîïôûùüœ]/i.test("Où"),
    emoji: /^🎧$/u.test("🎧") && /^.$/u.test("🎧"),
    range: /[à-ÿ]+/.exec("xçéy")[0],
    café: 1,
    template: \`Écran \${"①"}\`,
  })`;
  const escaped = asciiOnly(source);
  assert.doesNotMatch(escaped, /[\u0080-\uffff]/);
  const run = (code) => JSON.parse(JSON.stringify(vm.runInNewContext(code)));
  assert.deepEqual(run(escaped), run(source));
  assert.deepEqual(run(source), { words: ["Téléchargement", "設定", "🎧"], french: true, emoji: true, range: "çé", café: 1, template: "Écran ①" });
});
