// Page tools through the real program: the F12 inspector bridge and the element picker,
// the official extensions, site permissions (the in-page guard and the engine's own
// feature requests) and saved logins in the Secret Service of scripts/with-keyring.sh.
// Pages come from a loopback server reached as 127.0.0.1 and as localhost (two hosts).
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import { after, before, describe, test } from "node:test";
import { useWorkspace, waitUntil, shellInvoke, shellOk, ENGINE_FLAGS, recordEvents } from "./lib/app.mjs";

const privateKeyring = Boolean(process.env.VANTREL_PRIVATE_KEYRING);

// The gnome-keyring daemon serving our session bus (the private one of with-keyring.sh).
function keyringDaemon() {
  const bus = `DBUS_SESSION_BUS_ADDRESS=${process.env.DBUS_SESSION_BUS_ADDRESS}`;
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!fs.readFileSync(`/proc/${entry}/comm`, "utf8").startsWith("gnome-keyring")) continue;
      if (fs.readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").includes(bus)) return Number(entry);
    } catch {
      // gone, or not ours
    }
  }
  return 0;
}
const GUARD = " blocked by Corvella site settings.";
const CONTRAST = "html{filter:contrast(1.16) saturate(.92)!important}body{font-size:max(16px,1em)!important}a{text-decoration-thickness:2px!important;text-underline-offset:2px!important}";

function page(title, body) {
  return `<!doctype html><meta charset="utf-8"><title>${title}</title><body>${body}</body>`;
}

// Records the input and change events a filler sends.
const RECORD = `<script>window.__seen = [];
  for (const type of ["input", "change"]) document.addEventListener(type, (e) => __seen.push(type + ":" + (e.target.name || e.target.id)));
</script>`;

const PAGES = {
  "/inspect": page("Inspect", `<input id="main"><ul><li>one</li><li class="x y z" tabindex="0">two</li><li>three</li></ul>
    <a id="link" href="/followed" style="display:inline-block;width:200px;height:40px">link</a>`),
  "/followed": page("Followed", "followed"),
  "/clean": page("Clean", `<style>html,body{overflow:hidden}</style>
    <div id="cookie-wall" style="width:400px;height:200px">big cookie wall</div>
    <div class="cookie-note" style="width:150px;height:60px">small cookie note</div>
    <div class="advert-box" style="width:300px;height:80px">exactly 80 high</div>
    <div id="sticky" style="position:fixed;top:0;left:0;width:500px;height:100px">fixed bar</div>
    <p id="text">text</p>`),
  "/media": page("Media", "media"),
  "/login": page("Login", `${RECORD}<form><input name="search" type="checkbox">
    <input name="user_login" placeholder="Identifiant"><input type="password" name="pass"><input type="submit" name="login"></form>`),
  "/signup": page("Sign up", `${RECORD}<form><input name="nick" autocomplete="username">
    <input type="password" name="new" autocomplete="new-password"></form>`),
  "/nopassword": page("Email only", `${RECORD}<input type="text" name="q"><input type="email" name="address">`),
};

function fixtureServer() {
  const hanging = new Set();
  const server = http.createServer((req, res) => {
    const path = new URL(req.url, "http://x").pathname;
    if (path === "/hang") return void hanging.add(res);
    const body = PAGES[path];
    res.writeHead(body ? 200 : 404, { "content-type": "text/html; charset=utf-8" });
    res.end(body ?? "missing");
  });
  server.closeAll = () => { for (const res of hanging) res.destroy(); server.close(); };
  return server;
}

describe("page tools", { timeout: 180000 }, () => {
  let server, port;

  before(async () => {
    server = fixtureServer();
    port = await new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port)));
    // Fake capture devices: without any device the engine refuses getUserMedia before it
    // asks for the permission.
  });
  const running = useWorkspace({ extraEnv: { QTWEBENGINE_CHROMIUM_FLAGS: `${ENGINE_FLAGS} --use-fake-device-for-media-stream` }, ready: false });
  before(() => recordEvents(running.ws, ["browser-tab-load", "browser-inspect-requested"]));
  after(() => server?.closeAll());

  const at = (path, host = "127.0.0.1") => `http://${host}:${port}${path}`;
  const invoke = (command, args) => shellInvoke(running.ws, command, args);
  const ok = (command, args) => shellOk(running.ws, command, args);
  const events = () => running.ws.evaluate("window.__events");
  const waitEvent = (pred, what) => waitUntil(async () => (await events()).find(pred), { what });
  const loaded = (tabId, url) =>
    waitEvent((e) => e.event === "browser-tab-load" && e.tab_id === tabId && e.url === url && e.phase === "finished", `"finished" of ${url}`);
  const inspected = async (tabId) => (await events()).filter((e) => e.event === "browser-inspect-requested" && e.tab_id === tabId);

  // A tab showing `url`, with a DevTools session on its page.
  async function openTab(tabId, url) {
    await ok("browser_create_tab", { tabId, input: url, bounds: { x: 0, y: 0, width: 800, height: 600 }, visible: true });
    await loaded(tabId, url);
    return running.app.page((u) => u === url);
  }
  const navigate = async (tabId, url) => {
    await ok("browser_navigate_tab", { tabId, input: url });
    await loaded(tabId, url);
  };
  const key = async (session, keyName, code) => {
    for (const type of ["rawKeyDown", "keyUp"])
      await session.send("Input.dispatchKeyEvent", { type, key: keyName, code: keyName, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
  };
  const center = (session, selector) => session.evaluate(`(() => {
    const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2];
  })()`);
  const mouse = async (session, type, [x, y]) =>
    session.send("Input.dispatchMouseEvent", { type, x, y, button: type === "mouseMoved" ? "none" : "left", clickCount: 1 });

  // Focuses `selector` and presses F12 until the tab has `count` reports. The bridge is
  // installed when a load finishes, in a script world the test cannot see into, so a press
  // that came before it is pressed again; each press gives at most one report.
  async function pressF12On(tab, tabId, selector, count) {
    await waitUntil(async () => {
      await tab.evaluate(`document.querySelector(${JSON.stringify(selector)}).focus()`);
      await key(tab, "F12", 123);
      const deadline = Date.now() + 2000;
      while (Date.now() < deadline) {
        if ((await inspected(tabId)).length >= count) return true;
        await new Promise((r) => setTimeout(r, 100));
      }
      return false;
    }, { what: `report ${count} of ${selector}` });
  }
  // The picker is running when moving over an element outlines it.
  async function outlinedAfterMove(tab, selector) {
    await mouse(tab, "mouseMoved", [1, 1]);
    await mouse(tab, "mouseMoved", await center(tab, selector));
    return tab.evaluate(`document.querySelector(${JSON.stringify(selector)}).style.outline !== ""`);
  }

  test("F12 reports the focused element's selector once per key press, again after a reload", async () => {
    const tab = await openTab("insp", at("/inspect"));
    await pressF12On(tab, "insp", "#main", 1);
    await pressF12On(tab, "insp", "li.x", 2);
    // The second report came after the first: each key press gave exactly one.
    assert.deepEqual((await inspected("insp")).map((e) => e.selector), ["#main", "body>ul>li.x.y:nth-of-type(2)"]);

    await ok("browser_tab_action", { tabId: "insp", action: "reload" });
    await waitUntil(async () => (await events()).filter((e) => e.tab_id === "insp" && e.phase === "finished").length >= 2, { what: "the reload" });
    await pressF12On(tab, "insp", "#main", 3);
    await pressF12On(tab, "insp", "li.x", 4);
    assert.deepEqual((await inspected("insp")).map((e) => e.selector),
      ["#main", "body>ul>li.x.y:nth-of-type(2)", "#main", "body>ul>li.x.y:nth-of-type(2)"]);
    tab.close();
  });

  test("the page itself cannot open the inspector, only the user's key press or click", async () => {
    const tab = await openTab("forge", at("/inspect"));
    await pressF12On(tab, "forge", "#main", 1);  // the bridge is in place
    await ok("browser_start_inspector", { tabId: "forge" });
    await waitUntil(() => outlinedAfterMove(tab, "#link"), { what: "the picker" });
    // Everything a page's script can do: made-up key presses and clicks, the report
    // function and flag names of the bridge, a report line with a guessed key, and the old
    // report address.
    await tab.evaluate(`(() => {
      document.querySelector("#main").focus();
      document.dispatchEvent(new KeyboardEvent("keydown", { key: "F12", bubbles: true }));
      document.querySelector("#main").dispatchEvent(new KeyboardEvent("keydown", { key: "F12", bubbles: true }));
      document.querySelector("li.x").dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true }));
      if (typeof window.__vantrelReport === "function") window.__vantrelReport("#forged-function");
      console.debug("vantrel-inspect:" + "0".repeat(32) + " #forged-line");
      console.log("vantrel-inspect: #forged-empty-key");
      return [typeof window.__vantrelReport, typeof window.__corvellaInspectorBridge];
    })()`).then((seen) => assert.deepEqual(seen, ["undefined", "undefined"]));
    await tab.evaluate(`location.href = "corvella-inspect://open?selector=%23forged-address"; 1`);
    await new Promise((r) => setTimeout(r, 1500));
    assert.deepEqual((await inspected("forge")).map((e) => e.selector), ["#main"]);
    assert.equal(await tab.evaluate("location.pathname"), "/inspect");
    // The made-up click did not end the picker: the user's click still picks.
    const point = await center(tab, "#link");
    await mouse(tab, "mouseMoved", point);
    await mouse(tab, "mousePressed", point);
    await mouse(tab, "mouseReleased", point);
    await waitUntil(async () => (await inspected("forge")).length === 2, { what: "the picked element" });
    assert.deepEqual((await inspected("forge")).map((e) => e.selector), ["#main", "#link"]);
    tab.close();
  });

  test("the picker toggles, outlines under the pointer and reports a click without following it", async () => {
    const tab = await openTab("pick", at("/inspect"));
    const outlines = () => tab.evaluate("Array.from(document.querySelectorAll('*')).filter((el) => el.style.outline).length");

    assert.equal(await ok("browser_start_inspector", { tabId: "pick" }), null);
    await waitUntil(() => outlinedAfterMove(tab, "#link"), { what: "the picker" });
    assert.equal(JSON.stringify(await tab.evaluate(`(({ outlineWidth, outlineStyle, outlineColor }) =>
      [outlineWidth, outlineStyle, outlineColor])(document.querySelector("#link").style)`)), '["2px","solid","rgb(124, 92, 255)"]');
    assert.equal(await ok("browser_start_inspector", { tabId: "pick" }), null);  // second start ends it
    await waitUntil(async () => (await outlines()) === 0, { what: "the picker to end" });
    assert.equal(await outlinedAfterMove(tab, "#link"), false);

    await ok("browser_start_inspector", { tabId: "pick" });
    await waitUntil(() => outlinedAfterMove(tab, "#link"), { what: "the picker again" });
    const point = await center(tab, "#link");
    await mouse(tab, "mouseMoved", point);
    await mouse(tab, "mousePressed", point);
    await mouse(tab, "mouseReleased", point);
    await waitUntil(async () => (await inspected("pick")).length === 1, { what: "the picked element" });
    assert.equal((await inspected("pick"))[0].selector, "#link");
    assert.equal(await outlines(), 0);
    assert.equal(await outlinedAfterMove(tab, "#link"), false);  // picking ended it
    assert.equal(await tab.evaluate("location.pathname"), "/inspect");

    assert.deepEqual(await invoke("browser_start_inspector", { tabId: "nobody" }), { ok: false, error: "Browser tab not found." });
    tab.close();
  });

  test("clean-up, contrast and reader change the page", async () => {
    const tab = await openTab("ext", at("/clean"));
    const run = (extensionId) => invoke("browser_run_official_extension", { tabId: "ext", extensionId });
    assert.deepEqual(await run("clean"), { ok: true, value: null });
    await waitUntil(() => tab.evaluate("!document.getElementById('cookie-wall')"), { what: "the cookie wall to go" });
    assert.deepEqual(await tab.evaluate(`[
      !!document.getElementById("sticky"), !!document.querySelector(".cookie-note"), !!document.querySelector(".advert-box"),
      !!document.getElementById("text"), document.documentElement.style.overflow, document.body.style.overflow]`),
    [false, true, true, true, "auto", "auto"]);

    for (const id of ["contrast", "contrast", "reader", "reader"]) assert.deepEqual(await run(id), { ok: true, value: null });
    const styles = () => tab.evaluate(`Array.from(document.querySelectorAll("style[id^=corvella]"), (s) => [s.id, s.parentNode === document.documentElement])`);
    await waitUntil(async () => (await styles()).length === 2, { what: "two styles" });
    assert.deepEqual(await styles(), [["corvella-contrast-style", true], ["corvella-reader-style", true]]);
    assert.equal(await tab.evaluate(`document.getElementById("corvella-contrast-style").textContent`), CONTRAST);
    assert.equal(await tab.evaluate(`getComputedStyle(document.body).maxWidth`), "820px");

    assert.deepEqual(await run("Reader"), { ok: false, error: "Unknown official extension." });
    assert.deepEqual(await invoke("browser_run_official_extension", { tabId: "nobody", extensionId: "clean" }),
      { ok: false, error: "Browser tab unavailable." });
    tab.close();
  });

  test("camera and microphone switches: refused by the guard and natively, or put to the user", async () => {
    const tab = await openTab("perm", at("/media"));
    const apply = (permissions) => ok("browser_apply_site_permissions", { tabId: "perm", permissions });
    // The outcome of getUserMedia in the page itself or in a fresh same-origin frame,
    // whose navigator the guard never saw.
    const media = (constraints, where = "top") => tab.evaluate(`(async () => {
      let nav = navigator;
      if (${JSON.stringify(where)} === "frame") {
        const frame = document.createElement("iframe");
        document.body.append(frame);
        nav = frame.contentWindow.navigator;
      }
      try { await nav.mediaDevices.getUserMedia(${JSON.stringify(constraints)}); return "granted"; }
      catch (e) { return e.name + ": " + e.message; }
    })()`);

    assert.equal(await apply({ camera: false, microphone: false, location: false, notifications: false, clipboard: true }), null);
    assert.equal(await media({ video: true }), `NotAllowedError: Camera or microphone${GUARD}`);
    const native = await media({ video: true }, "frame");
    assert.match(native, /^NotAllowedError: /);
    assert.ok(!native.includes(GUARD), native);
    assert.match(await media({ audio: true }, "frame"), /^NotAllowedError: /);

    // Camera off, microphone on: audio and video is refused in the page, audio alone goes on
    // to the engine, which puts it to the user.
    await apply([false, true, false, false, true]);
    assert.equal(await media({ audio: true, video: true }), `NotAllowedError: Camera or microphone${GUARD}`);
    assert.match(await media({ video: true }, "frame"), /^NotAllowedError: /);
    const asked = (what) => `Site permission asked: Allow http://127.0.0.1:${port} to use your ${what}?`;
    await tab.evaluate(`void navigator.mediaDevices.getUserMedia({ audio: true }).then(() => {}, () => {})`);
    await waitUntil(() => running.app.output.includes(asked("microphone")), { what: "the microphone prompt" });

    await apply({ camera: true, microphone: true, location: false, notifications: false, clipboard: false });
    await tab.evaluate(`(() => {
      const frame = document.createElement("iframe");
      document.body.append(frame);
      frame.contentWindow.navigator.mediaDevices.getUserMedia({ audio: true, video: true }).then(() => {}, () => {});
    })()`);
    await waitUntil(() => running.app.output.includes(asked("camera and microphone")), { what: "the camera and microphone prompt" });
    assert.ok(!running.app.output.includes(asked("camera")), "the refused camera requests never reached a prompt");
    tab.close();
  });

  // A tab with every switch off; `apply` sets its switches.
  async function guardedTab(tabId) {
    const tab = await openTab(tabId, at(`/media?tab=${tabId}`, "localhost"));
    const apply = (permissions) => ok("browser_apply_site_permissions", { tabId, permissions });
    await apply([false, false, false, false, false]);
    return { tab, apply };
  }

  test("switched off, location, notifications and the clipboard are refused in the guard's words", async () => {
    const { tab } = await guardedTab("guard-off");
    assert.deepEqual(await tab.evaluate(`new Promise((resolve) => {
      const calls = [];
      navigator.geolocation.getCurrentPosition(() => calls.push("success"), (e) => calls.push([e.code, e.message]));
      navigator.geolocation.getCurrentPosition(() => calls.push("success"));
      setTimeout(() => resolve(calls), 0);
    })`), [[1, "Location blocked by Corvella site settings."]]);
    assert.equal(await tab.evaluate("Notification.requestPermission()"), "denied");
    assert.equal(await tab.evaluate(`navigator.clipboard.writeText("x").then(() => "written", (e) => e.name + ": " + e.message)`), `NotAllowedError: Clipboard${GUARD}`);
    tab.close();
  });

  test("every switch back on gives the page its own functions again; an unknown tab is refused", async () => {
    const { tab, apply } = await guardedTab("guard-on");
    await apply([true, true, true, true, true]);
    assert.deepEqual(await tab.evaluate(`(() => {
      const o = window.__corvellaPermissionsOriginal;
      return [navigator.geolocation.getCurrentPosition === o.geolocation, Notification.requestPermission === o.notification,
        navigator.clipboard.readText === o.clipboardRead, navigator.clipboard.writeText === o.clipboardWrite];
    })()`), [true, true, true, true]);
    assert.deepEqual(await invoke("browser_apply_site_permissions", { tabId: "nobody", permissions: [true, true, true, true, true] }),
      { ok: false, error: "Browser tab unavailable." });
    tab.close();
  });

  describe("saved logins", { skip: !privateKeyring && "needs the private keyring of scripts/with-keyring.sh" }, () => {
    const PASSWORD = "p\"a\\ss</script>\u2028w 'ord'";
    const fields = (tab) => tab.evaluate(`[Array.from(document.querySelectorAll("input"), (el) => el.value),
      document.activeElement.name || null, window.__seen]`);

    test("a saved login fills the user name and password of a login form on the same host", async () => {
      const tab = await openTab("login", at("/login"));
      assert.deepEqual(await invoke("browser_autofill_login", { tabId: "login" }), { ok: false, error: "No saved login for this website." });
      assert.deepEqual(await invoke("browser_save_login", { tabId: "login", username: "   ", password: "x" }),
        { ok: false, error: "Username and password are required." });
      assert.equal(await ok("browser_save_login", { tabId: "login", username: "  alice  ", password: PASSWORD }), null);
      assert.equal(await ok("browser_autofill_login", { tabId: "login" }), "127.0.0.1");
      await waitUntil(async () => (await fields(tab))[0][2] !== "", { what: "the filled form" });
      assert.deepEqual(await fields(tab), [["on", "alice", PASSWORD, ""], "user_login",
        ["input:user_login", "change:user_login", "input:pass", "change:pass"]]);
      assert.ok(!running.app.output.includes("ss</script>"), "the password never reaches the program's output");
      tab.close();
    });

    test("a sign-up form gets no password; a form without one gets its user name", async () => {
      const signup = await openTab("signup", at("/signup"));
      assert.equal(await ok("browser_autofill_login", { tabId: "signup" }), "127.0.0.1");
      await waitUntil(async () => (await fields(signup))[0][0] !== "", { what: "the user name" });
      assert.deepEqual(await fields(signup), [["alice", ""], "nick", ["input:nick", "change:nick"]]);
      signup.close();

      const email = await openTab("email", at("/nopassword"));
      assert.equal(await ok("browser_autofill_login", { tabId: "email" }), "127.0.0.1");
      await waitUntil(async () => (await fields(email))[0][1] !== "", { what: "the email field" });
      assert.deepEqual(await fields(email), [["", "alice"], "address", ["input:address", "change:address"]]);
      email.close();
    });

    test("nothing is filled once the tab has moved to another host", async () => {
      const tab = await openTab("moved", at("/login"));
      // Another host without a saved login.
      await navigate("moved", at("/login", "localhost"));
      const other = await running.app.page((u) => u === at("/login", "localhost"));
      assert.deepEqual(await invoke("browser_autofill_login", { tabId: "moved" }), { ok: false, error: "No saved login for this website." });
      assert.deepEqual((await fields(other))[0], ["on", "", "", ""]);
      other.close();
      tab.close();
    });

    test("a login read before the tab moved to another host is not filled there", async () => {
      // The credential store is held still between the command's address lookup and its
      // fill, and the tab moves to another host meanwhile.
      const daemon = keyringDaemon();
      assert.ok(daemon, "the private keyring's daemon");
      const tab = await openTab("race", at("/login"));
      const target = at("/login", "localhost");
      let reply;
      for (let attempt = 0; attempt < 5 && reply?.value !== "127.0.0.1"; attempt++) {
        if (attempt) await navigate("race", at("/login"));
        process.kill(daemon, "SIGSTOP");
        let pending;
        try {
          pending = invoke("browser_autofill_login", { tabId: "race" });
          await navigate("race", target);
        } finally {
          process.kill(daemon, "SIGCONT");
        }
        // "No saved login" means the lookup came after the move: try again.
        reply = await pending;
      }
      assert.deepEqual(reply, { ok: true, value: "127.0.0.1" });
      const moved = await running.app.page((u) => u === target);
      await moved.evaluate("new Promise((resolve) => setTimeout(resolve, 0))");
      assert.deepEqual(await fields(moved), [["on", "", "", ""], null, []]);
      moved.close();
      tab.close();
    });

    test("a page without a host has no saved login", async () => {
      const tab = await openTab("blank", at("/login"));
      await tab.evaluate("location.href = 'about:blank'");
      await waitUntil(async () => (await invoke("browser_autofill_login", { tabId: "blank" })).error === "This page has no website host.",
        { what: "the host refusal" });
      tab.close();
    });
  });
});
