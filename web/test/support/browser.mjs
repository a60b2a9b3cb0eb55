// Starts the built workspace in Debian's Chromium, served locally with the app's content policy.
import { mkdtemp, rm } from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { buildWorkspace } from "../../build.mjs";
import { startFakeVendor } from "./fake-vendor.mjs";
import { startStaticServer } from "./static-server.mjs";
import { FAVICON_SERVICE } from "../../src/browser/state.js";

const ONE_PIXEL_PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNkYAAAAAYAAjCB0C8AAAAASUVORK5CYII=", "base64");

const webDir = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
export const CHROMIUM = process.env.VANTREL_CHROMIUM || "/usr/bin/chromium";
const ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];

/**
 * mode "web": the vendor's routes share the app's origin (plain web application).
 * mode "desktop": a fake shell is present and "/api/" goes to the vendor's own origin.
 */
export async function startWorkspace({ mode = "web" } = {}) {
  if (!existsSync(CHROMIUM)) throw new Error(`Chromium not found at ${CHROMIUM}: install it with scripts/install-deps.sh or set VANTREL_CHROMIUM.`);
  const allowOrigins = [];
  const vendor = await startFakeVendor({ allowOrigins });
  const tmp = await mkdtemp(join(tmpdir(), "vantrel-web-"));
  const out = join(tmp, "dist");
  await buildWorkspace({ out, apiOrigin: vendor.origin });
  const server = await startStaticServer({
    roots: [out, join(webDir, "public")],
    apiOrigin: vendor.origin,
    apiHandler: mode === "web" ? vendor.handle : null,
  });
  allowOrigins.push(server.origin);
  const context = await chromium.launchPersistentContext(join(tmp, "profile"), { executablePath: CHROMIUM, headless: true, args: ARGS });
  if (mode === "desktop") {
    await context.addInitScript(() => {
      const invokes = [];
      window.__shellInvokes = invokes;
      window.__vantrelShell = {
        invoke(command, args) {
          invokes.push({ command, args });
          if (command === "installed_app_version") return Promise.resolve("0.1.75");
          return Promise.reject(`Unknown command ${command}.`);
        },
        listen() {
          return Promise.resolve(() => {});
        },
      };
    });
  }
  // Nothing leaves the machine: the favicon service the start page and the tabs name is
  // answered here with a one-pixel image, and any other outside address is refused.
  await context.route(
    (url) => !/^(127\.0\.0\.1|localhost)$/.test(url.hostname) && /^https?:$/.test(url.protocol),
    (route) => (route.request().url().startsWith(FAVICON_SERVICE)
      ? route.fulfill({ status: 200, contentType: "image/png", body: ONE_PIXEL_PNG })
      : route.abort("blockedbyclient")),
  );
  const problems = [];
  const page = context.pages()[0] || (await context.newPage());
  const watch = (p) => {
    p.on("console", (m) => {
      if (process.env.VANTREL_TEST_VERBOSE) process.stderr.write(`[console ${m.type()}] ${m.text()}\n`);
      if (m.type() === "error" || m.type() === "warning") problems.push(`${m.type()}: ${m.text()}`);
    });
    p.on("pageerror", (e) => problems.push(`pageerror: ${e.message}`));
  };
  watch(page);
  context.on("page", watch);
  const open = async (path = "/app.html") => {
    await page.goto(server.origin + path);
    await page.waitForSelector("html.cv-ready", { timeout: 15000 });
  };
  return {
    page, context, vendor, server, problems, open,
    async close() {
      await context.close();
      await server.close();
      await vendor.close();
      await rm(tmp, { recursive: true, force: true });
    },
  };
}

/** Runs a browser step; when it fails, the error carries a snapshot of what the workspace shows. */
export async function withSnapshot(page, step) {
  try {
    return await step();
  } catch (error) {
    const snapshot = await page.evaluate(() => JSON.stringify({
      toasts: [...document.querySelectorAll(".toast")].map((t) => t.textContent),
      modal: document.getElementById("modal")?.classList.contains("hidden") ? null : document.getElementById("modalCard")?.textContent,
      view: window.CV?.state?.view,
      current: window.CV?.state?.current && { id: window.CV.state.current.id, title: window.CV.state.current.title, props: window.CV.state.current.props },
      breadcrumb: document.getElementById("breadcrumb")?.textContent,
    })).catch(() => "unavailable");
    error.message += `\nworkspace: ${snapshot}`;
    throw error;
  }
}
