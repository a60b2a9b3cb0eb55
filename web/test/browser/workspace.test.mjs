import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { startWorkspace, withSnapshot } from "../support/browser.mjs";

/** Creates a page from the sidebar and waits until it is the open, empty page. */
async function newPage(page) {
  const before = await page.evaluate(() => window.CV.state.current?.id ?? null);
  await page.click("#newPage");
  await page.waitForFunction((old) => {
    const cur = window.CV.state.current;
    return cur && cur.id !== old && window.CV.pageModel.isBlankDraft(cur.id) && document.getElementById("pageTitle").value === "";
  }, before);
}

describe("workspace in a real browser (plain web)", () => {
  let ws;
  before(async () => {
    ws = await startWorkspace({ mode: "web" });
  });
  after(() => ws?.close());

  test("loads under the content policy with its regions and no console errors", async () => {
    await ws.open();
    const { page } = ws;
    for (const id of ["pinLock", "app", "sidebar", "tree", "sideResize", "topbar", "tabbar", "editor-wrap", "modal", "palette", "pom-widget", "capture-overlay"]) {
      assert.equal(await page.locator(`#${id}`).count(), 1, id);
    }
    assert.equal(await page.evaluate(() => window.CV_DESKTOP.isDesktop), false);
    assert.equal(await page.evaluate(() => window.CV_VERIFICATION_WIDGET?.available), false, "the nonced script ran");
    assert.equal(await page.evaluate(() => document.documentElement.dataset.storage), "browser");
    assert.equal(await page.evaluate(() => document.querySelector("#top-nav-tools").lastElementChild.id), "aiToggle");
    assert.equal(await page.isVisible("#home"), true);
    assert.deepEqual(ws.problems, []);
  });

  test("sidebar entries push their routes and Back returns to the previous tool page", async () => {
    await ws.open();
    const { page } = ws;
    await page.click("#openSettings");
    await page.waitForURL(/\/settings$/);
    await page.click("#openTrash");
    await page.waitForSelector("#toolView .tool-title:text('Trash')");
    await page.goBack();
    await page.waitForSelector("#toolView .tool-title:text('Settings')");
    assert.deepEqual(ws.problems, []);
  });

  test("preset fonts load from the app itself", async () => {
    await ws.open();
    const loaded = await ws.page.evaluate(async () => {
      localStorage.setItem("baseFont", "serif");
      window.CV.applyTheme();
      const faces = await document.fonts.load("700 16px Literata");
      localStorage.removeItem("baseFont");
      window.CV.applyTheme();
      return faces.length;
    });
    assert.equal(loaded, 1);
    assert.deepEqual(ws.problems, []);
  });

  test("the bundled sanitiser keeps inline formatting and drops scripts, handlers and unsafe links", async () => {
    await ws.open();
    const table = [
      ["<b>bold</b> <i>it</i>", "<b>bold</b> <i>it</i>"],
      ['<img src=x onerror="alert(1)">', ""],
      ["<script>alert(1)</script>ok", "ok"],
      ['<a href="javascript:alert(1)">x</a>', "<a>x</a>"],
      ['<a href="https://e.test" title="t">x</a>', '<a href="https://e.test" title="t">x</a>'],
      ["<img/onerror=alert(1) src=x><svg onload=alert(1)>", ""],
      ['<b data-x="1" style="color:red">c</b>', "<b>c</b>"],
      ['<span style="position:fixed;inset:0;background:url(https://t.test/b)">x</span>', "<span>x</span>"],
      ['<span class="pin-lock modal hl-yellow">x</span>', '<span class="hl-yellow">x</span>'],
      ['<a class="btn" href="https://a.test/">a</a>', '<a href="https://a.test/">a</a>'],
      ['<span onclick="x()" data-page="p1">link</span>', '<span data-page="p1">link</span>'],
      ["<iframe src=https://e.test></iframe>", ""],
    ];
    const out = await ws.page.evaluate((inputs) => inputs.map((html) => window.CV.sanitizeHtml(html)), table.map(([i]) => i));
    assert.deepEqual(out, table.map(([, o]) => o));
    assert.deepEqual(ws.problems, [], "parsing hostile markup raises no policy reports");
  });

  test("a page created survives a reload, reopened from its route", async () => {
    await ws.open();
    const { page } = ws;
    await newPage(page);
    await page.fill("#pageTitle", "Groceries");
    await page.click("#blocks .block-text");
    await page.keyboard.type("Milk and <b>bread</b>");
    await page.waitForFunction(() => window.CV.state.current?.title === "Groceries" && window.CV.state.current.content.includes("Milk"));
    const url = page.url();
    assert.match(url, /\/page\/[0-9a-f-]+$/);
    await ws.open("/page/no-such-page");
    assert.equal(await page.isVisible("#home"), true, "a page route that cannot open lands on Home");
    await page.goto(url);
    await page.waitForSelector("html.cv-ready");
    assert.equal(await page.inputValue("#pageTitle"), "Groceries");
    assert.equal(await page.textContent("#blocks .block-text"), "Milk and <b>bread</b>", "typed markup stays text");
    assert.equal(await page.locator("#tree .tree-title", { hasText: "Groceries" }).count(), 1);
    // The palette: Ctrl+K, a word of the body, arrows, Enter.
    await page.click("#pageTitle");
    await page.keyboard.press("Control+K");
    await page.waitForSelector("#toolView #paletteInput:focus");
    assert.equal(await page.textContent("#toolView .tool-title"), "Search");
    await page.keyboard.type("bread");
    await page.waitForSelector(".palette-snippet");
    assert.match(await page.textContent(".palette-snippet"), /Milk and/);
    const selected = () => page.textContent("#paletteList .palette-entry.selected .palette-label");
    assert.equal(await selected(), "Groceries");
    await page.keyboard.press("ArrowDown");
    assert.equal(await selected(), 'Save "bread"');
    await page.keyboard.press("ArrowUp");
    assert.equal(await selected(), "Groceries");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.CV.state.view === "page" && window.CV.state.current?.title === "Groceries");
    assert.equal(await page.isVisible("#toolView"), false);
    assert.deepEqual(ws.problems, []);
  });

  /** A new page "Shared" with `words` typed into it, each one saved before the next; engine dialogs are recorded. */
  async function sharedPage(page, words) {
    await newPage(page);
    await page.fill("#pageTitle", "Shared");
    const dialogs = [];
    page.on("dialog", (d) => {
      dialogs.push(d.message());
      d.accept();
    });
    for (const word of words) {
      await page.click("#blocks .block-text");
      await page.keyboard.type(` ${word}`);
      await page.waitForFunction((w) => window.CV.state.current.content.includes(w), word);
    }
    return dialogs;
  }

  test("saves one after another never conflict with themselves", async () => {
    await ws.open();
    const { page } = ws;
    const dialogs = await sharedPage(page, ["one", "two", "three"]);
    assert.deepEqual(dialogs, []);
    assert.equal(await page.$("#modal:not(.hidden) .modal-confirm"), null);
    assert.deepEqual(ws.problems, []);
  });

  test("a change made elsewhere asks in the workspace's own panel before overwriting", async () => {
    await ws.open();
    const { page } = ws;
    const dialogs = await sharedPage(page, ["one"]);
    await page.evaluate(async () => {
      const id = window.CV.state.current.id;
      await new Promise((r) => setTimeout(r, 5));
      await window.CV.localStore.update(id, { content: JSON.stringify([{ type: "p", text: "from elsewhere" }]) });
    });
    await page.click("#blocks .block-text");
    await page.keyboard.type(" mine");
    // The question is the workspace's own panel: the engine's dialog would block the window.
    await page.waitForSelector("#modal:not(.hidden) .modal-confirm");
    assert.deepEqual(await page.$$eval("#modalCard p", (ps) => ps.map((p) => p.textContent)), ["This page was changed elsewhere (on another device?) since you opened it.", "Keep your version and overwrite the other one, or load the other version and drop your unsaved changes?"]);
    assert.deepEqual(await page.$$eval("#modalCard button", (bs) => bs.map((b) => b.textContent)), ["Load the other version", "Overwrite with my version"]);
    await page.click("#modalCard button.primary");
    await page.waitForFunction(() => window.CV.state.current.content.includes("mine"));
    assert.deepEqual(dialogs, []);
    const stored = await page.evaluate(async () => (await window.CV.localStore._getPage(window.CV.state.current.id)).content);
    assert.match(stored, /one mine/);
    assert.deepEqual(ws.problems, []);
  });

  const treeTitles = (page) => page.$$eval("#tree .tree-title", (els) => els.map((e) => e.textContent));
  /** A new page given `title`, then left for the home view: it is in the tree. */
  async function titledPage(page, title) {
    await newPage(page);
    await page.fill("#pageTitle", title);
    await page.click("#topOpenHome");
    await page.waitForSelector(`#tree .tree-title:text('${title}')`);
  }
  /** Picks `label` from the tree menu of the page titled `title`. */
  async function treeMenu(page, title, label) {
    await page.click(`#tree .tree-link:has-text('${title}')`, { button: "right" });
    await page.click(`.menu-item:text('${label}')`);
  }

  test("an untouched new page is dropped when left", async () => {
    await ws.open();
    const { page } = ws;
    const before = await treeTitles(page);
    await newPage(page);
    await page.click("#topOpenHome");
    await page.waitForSelector("#home:not(.hidden)");
    assert.deepEqual(await treeTitles(page), before);
    assert.deepEqual(ws.problems, []);
  });

  test("a titled new page stays when left, and the tree menu renames it", async () => {
    await ws.open();
    const { page } = ws;
    await titledPage(page, "Draft kept");
    await treeMenu(page, "Draft kept", "Rename");
    await page.fill(".modal-input", "Renamed page");
    await page.click(".modal-actions .primary");
    await page.waitForSelector("#tree .tree-title:text('Renamed page')");
    assert.ok(!(await treeTitles(page)).includes("Draft kept"));
    assert.deepEqual(ws.problems, []);
  });

  test("the tree menu deletes a page and the trash restores it", async () => {
    await ws.open();
    const { page } = ws;
    await titledPage(page, "Page to delete");
    await treeMenu(page, "Page to delete", "Delete");
    await page.waitForSelector("#tree .tree-title:text('Page to delete')", { state: "detached" });
    await page.click("#openTrash");
    await page.click(".trash-row:has-text('Page to delete') button:text('Restore')");
    await page.waitForSelector("#tree .tree-title:text('Page to delete')");
    assert.deepEqual(ws.problems, []);
  });

  test("a hidden page asks for its password on opening and stays out of search", async () => {
    await ws.open();
    const { page } = ws;
    await newPage(page);
    await page.fill("#pageTitle", "Diary");
    await page.click("#blocks .block-text");
    await page.keyboard.type("kumquat secrets");
    await page.waitForFunction(() => window.CV.state.current.content.includes("kumquat"));
    await page.evaluate(() => window.CV.saveNow());
    const answer = async (text, { more = false } = {}) => {
      await page.waitForSelector(".modal-input");
      await page.fill(".modal-input", text);
      await page.click(".modal-actions .primary");
      if (more) await page.waitForFunction((old) => document.querySelector(".modal-input")?.value === "" , text);
      else await page.waitForSelector("#modal", { state: "hidden" });
    };
    await page.click("button[title='Page menu']");
    await page.click(".menu-item:text('Hide page (password on opening)')");
    await answer("pw1", { more: true });
    await answer("pw1");
    await withSnapshot(page, () => page.waitForSelector("#tree .tree-item:has-text('Diary') .tree-icon:text('🙈')"));
    assert.deepEqual(await page.evaluate(async () => (await window.CV.api.search("kumquat")).length), 0);

    await page.click("#topOpenHome");
    await page.reload();
    await page.waitForSelector("html.cv-ready");
    await page.click("#tree .tree-link:has-text('Diary')");
    await answer("wrong");
    await page.waitForSelector(".toast:text('Incorrect password.')");
    assert.equal(await page.isVisible("#page"), false);
    await page.click("#tree .tree-link:has-text('Diary')");
    await answer("pw1");
    await page.waitForSelector("#page:not(.hidden)");
    assert.equal(await page.inputValue("#pageTitle"), "Diary");
    assert.deepEqual(ws.problems, []);
  });

  test("quick capture saves escaped paragraphs as a new page", async () => {
    await ws.open();
    const { page } = ws;
    await page.keyboard.press("Control+Shift+Space");
    await page.waitForSelector("#capture-overlay:not(.hidden)");
    await page.fill("#captureNote", "first <script>x</script>\n\nsecond");
    await page.keyboard.press("Control+Enter");
    await page.waitForSelector("#tree .tree-title:text('first <script>x</script>')");
    const content = await page.evaluate(async () => {
      const pages = await window.CV.api.pages();
      return (await window.CV.localStore.record(pages.find((p) => p.title.startsWith("first")).id)).content;
    });
    assert.deepEqual(JSON.parse(content).map((b) => b.text), ["first &lt;script&gt;x&lt;/script&gt;", "second"]);
    assert.deepEqual(ws.problems, []);
  });

  test("a guest account is read only and says so in the breadcrumb", async () => {
    ws.vendor.state.role = "lecteur";
    try {
      await ws.open();
      const { page } = ws;
      await page.waitForFunction(() => document.body.classList.contains("reader"));
      await page.waitForFunction(() => document.getElementById("breadcrumb").textContent.includes("Guest account - read only"));
      assert.deepEqual(ws.problems, []);
    } finally {
      ws.vendor.state.role = "membre";
    }
  });

  test("going offline shows in the breadcrumb, and coming back online clears it", async () => {
    await ws.open();
    const { page } = ws;
    // The browser panel's script is fetched once the first view is idle; let it arrive first.
    await page.waitForFunction(() => Boolean(window.CV_BROWSER_MODULE));
    const offlineFrom = ws.problems.length;
    try {
      await ws.context.setOffline(true);
      await page.waitForFunction(() => !navigator.onLine);
      await page.waitForFunction(() => document.getElementById("breadcrumb").textContent === "Offline (read-only)");
    } finally {
      await ws.context.setOffline(false);
    }
    await page.waitForFunction(() => document.getElementById("breadcrumb").textContent !== "Offline (read-only)");
    // A request the page made while the network was gone fails as it should; anything else is a fault.
    const offline = ws.problems.splice(offlineFrom).filter((p) => !p.includes("net::ERR_INTERNET_DISCONNECTED"));
    assert.deepEqual([...ws.problems, ...offline], []);
  });

  test("the PIN lock refuses a wrong code and opens on the right one", async () => {
    await ws.open("/settings");
    const { page } = ws;
    await page.click("button:text('Enable PIN code')");
    await page.fill(".modal-input", "123");
    await page.click(".modal-actions .primary");
    assert.equal(await page.evaluate(() => localStorage.getItem("pinHash")), null, "3 digits are refused");
    await page.click("button:text('Enable PIN code')");
    await page.fill(".modal-input", "2468");
    await page.click(".modal-actions .primary");
    await page.waitForSelector("button:text('Disable PIN code')");
    assert.match(await page.evaluate(() => localStorage.getItem("pinHash")), /^pbkdf2\$\d+\$/);

    await ws.open();
    assert.equal(await page.isVisible("#pinLock"), true);
    await page.fill("#pinInput", "1357");
    await page.waitForTimeout(400);
    assert.equal(await page.isVisible("#pinLock"), true, "a wrong code leaves the lock up");
    await page.fill("#pinInput", "");
    await page.type("#pinInput", "2468");
    await page.waitForSelector("#pinLock", { state: "hidden" });
    assert.equal(await page.inputValue("#pinInput"), "");
    await page.evaluate(() => localStorage.removeItem("pinHash"));
    assert.deepEqual(ws.problems, []);
  });

  test("buttons move between the top bar, the sidebar and hidden; the assistant button stays last", async () => {
    await ws.open("/settings");
    const { page } = ws;
    await page.click("button:text('Button layout')");
    await page.click(".layout-row[data-id='openTrash'] button:text('→ Top bar')");
    await page.click(".layout-row[data-id='topOpenHabits'] button:text('→ Hidden')");
    const read = () => page.evaluate(() => ({
      top: [...document.getElementById("top-nav-tools").children].filter((b) => !b.classList.contains("hidden")).map((b) => b.id),
      side: [...document.getElementById("side-foot").children].map((b) => b.id),
    }));
    const check = async () => {
      const { top, side } = await read();
      assert.equal(top.at(-1), "aiToggle");
      assert.equal(top.at(-2), "openTrash");
      assert.ok(!top.includes("topOpenHabits"));
      assert.ok(!side.includes("openTrash"));
    };
    await check();
    await page.reload();
    await page.waitForSelector("html.cv-ready");
    await check();
    await page.evaluate(() => localStorage.removeItem("cvUiCustomLayoutV1"));
    assert.deepEqual(ws.problems, []);
  });

  test("the sidebar resizes within bounds and remembers its width", async () => {
    await ws.open();
    const { page } = ws;
    const width = () => page.evaluate(() => Math.round(document.getElementById("sidebar").getBoundingClientRect().width));
    const drag = async (x) => {
      const box = await page.locator("#sideResize").boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + 100);
      await page.mouse.down();
      await page.mouse.move(x, box.y + 120, { steps: 4 });
      await page.mouse.up();
    };
    await drag(400);
    assert.equal(await width(), 400);
    await drag(900);
    assert.equal(await width(), 560);
    await page.reload();
    await page.waitForSelector("html.cv-ready");
    assert.equal(await width(), 560);
    assert.equal(await page.evaluate(() => localStorage.getItem("sideW")), "560");
    await page.dblclick("#sideResize");
    assert.equal(await page.evaluate(() => localStorage.getItem("sideW")), null);
    assert.equal(await width(), 260);
    assert.deepEqual(ws.problems, []);
  });
});

describe("workspace in a real browser (desktop shell present)", () => {
  let ws;
  before(async () => {
    ws = await startWorkspace({ mode: "desktop" });
  });
  after(() => ws?.close());

  test("the bridge reads the installed version into the page", async () => {
    await ws.open();
    const { page } = ws;
    assert.equal(await page.evaluate(() => window.CV_DESKTOP.isDesktop), true);
    assert.equal(await page.evaluate(() => window.CV_DESKTOP.versionReady), "0.1.75");
    assert.equal(await page.evaluate(() => document.documentElement.getAttribute("data-app-version")), "0.1.75");
    assert.deepEqual(ws.problems, []);
  });

  test("account calls reach the vendor; private paths never leave the machine", async () => {
    await ws.open();
    const { page, vendor } = ws;
    await page.waitForFunction(() => document.getElementById("accountStatus").textContent === "Ada");
    const blocked = await page.evaluate(async () => {
      const res = await fetch("/api/pages", { method: "POST", body: "{}" });
      const exported = await fetch("/api/export", { method: "POST" });
      return [res.status, (await res.json()).error, exported.status];
    });
    assert.deepEqual(blocked, [403, "Donnees personnelles en stockage navigateur local: requete serveur bloquee.", 403]);
    const apps = await page.evaluate(async () => (await (await fetch("/api/marketplace/apps")).json()).apps.length);
    assert.equal(apps, 1);
    const paths = vendor.state.requests.map((r) => r.path);
    assert.ok(paths.includes("/api/marketplace/me"));
    assert.ok(paths.includes("/api/marketplace/apps"));
    assert.ok(!paths.some((p) => p.startsWith("/api/pages") || p.startsWith("/api/export")), paths.join(","));
    assert.deepEqual(ws.problems, []);
  });

  test("the frame is laid out only once the first view is drawn, and shows anyway when the workspace script never runs", async () => {
    const probe = await ws.context.newPage();
    const known = ws.problems.length;
    try {
      await probe.addInitScript(() => {
        // The body's display at every change the workspace makes to its frame before it is ready.
        const seen = (window.__displaysBeforeReady = new Set());
        new MutationObserver((records) => {
          if (!window.CV?.state || document.documentElement.classList.contains("cv-ready")) return;
          if (records.some((r) => document.getElementById("app")?.contains(r.target))) seen.add(getComputedStyle(document.body).display);
        }).observe(document, { childList: true, subtree: true });
      });
      await probe.goto(`${ws.server.origin}/app.html`);
      await probe.waitForSelector("html.cv-ready");
      assert.deepEqual(await probe.evaluate(() => [...window.__displaysBeforeReady]), ["none"]);
      assert.equal(await probe.isVisible("#tree"), true);

      await probe.route("**/assets/vantrel-workspace-v1.js", (route) => route.abort());
      const started = Date.now();
      await probe.goto(`${ws.server.origin}/app.html`);
      assert.equal(await probe.isVisible("#sidebar"), false);
      await probe.waitForSelector("#sidebar", { state: "visible", timeout: 10000 });
      assert.ok(Date.now() - started >= 2500, "shown by the time limit, not before");
      assert.equal(await probe.evaluate(() => document.documentElement.classList.contains("cv-ready")), false);
    } finally {
      await probe.close();
      const added = ws.problems.splice(known);
      assert.ok(added.every((p) => /Failed to load resource/.test(p)), added.join("\n"));
    }
  });

});
