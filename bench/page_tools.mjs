// Page tool commands in the real program, headless: round-trip times of saving and filling
// a login (credential store on the serial queue, address lookup and fill on the UI thread),
// applying site permissions and running an official extension, each against a plain
// command round trip measured in the same run. Saved logins need a Secret Service:
//   dbus-run-session -- scripts/with-keyring.sh node bench/page_tools.mjs [runs]
import http from "node:http";
import { App } from "../tests/e2e/lib/app.mjs";

const runs = Number(process.argv[2] || 15);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const withKeyring = Boolean(process.env.VANTREL_PRIVATE_KEYRING);

const server = http.createServer((req, res) => {
  res.writeHead(200, { "content-type": "text/html" });
  res.end(`<!doctype html><title>Login</title><form><input name="user"><input type="password" name="pass"></form>`);
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const url = `http://127.0.0.1:${server.address().port}/login`;

const app = await new App().start();
await app.exited;  // a new profile restarts once
const ws = await app.workspace(60000);
await ws.evaluate(`(async () => {
  window.__loaded = new Promise((resolve) => window.__vantrelShell.listen("browser-tab-load", ({ payload }) => {
    if (payload.phase === "finished") resolve();
  }));
  window.__time = async (command, args, runs) => {
    const times = [];
    for (let i = 0; i < runs; i++) {
      // Ten calls per sample: the page clock is coarse.
      const t0 = performance.now();
      for (let j = 0; j < 10; j++) await window.__vantrelShell.invoke(command, args);
      times.push((performance.now() - t0) / 10);
    }
    return times;
  };
  return true;
})()`);
await ws.evaluate(`window.__vantrelShell.invoke("browser_create_tab",
  { tabId: "bench", input: ${JSON.stringify(url)}, bounds: { x: 0, y: 0, width: 800, height: 600 }, visible: true })
  .then(() => window.__loaded)`);

const time = (command, args) => ws.evaluate(`window.__time(${JSON.stringify(command)}, ${JSON.stringify(args)}, ${runs})`);
const measured = [
  ["browser_apply_site_permissions", { tabId: "bench", permissions: [false, false, false, false, true] }],
  ["browser_run_official_extension", { tabId: "bench", extensionId: "contrast" }],
];
if (withKeyring) {
  measured.push(["browser_save_login", { tabId: "bench", username: "alice", password: "c0rrect horse" }]);
  measured.push(["browser_autofill_login", { tabId: "bench" }]);
}
await time("installed_app_version", {});  // warm-up
const baseline = median(await time("installed_app_version", {}));
console.log(`median of ${runs} samples of ten calls; baseline installed_app_version ${baseline.toFixed(3)} ms`);
console.log(`${"command".padEnd(34)} ${"median ms".padStart(10)} ${"ratio".padStart(8)}`);
for (const [command, args] of measured) {
  const m = median(await time(command, args));
  console.log(`${command.padEnd(34)} ${m.toFixed(3).padStart(10)} ${(m / baseline).toFixed(2).padStart(8)}`);
}
if (!withKeyring) console.log("saved logins skipped: no private keyring (run inside scripts/with-keyring.sh)");

ws.close();
await app.stop();
app.cleanup();
server.close();
