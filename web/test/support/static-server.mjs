// Serves the built workspace like the desktop shell does: built assets over the static files,
// a content security policy injected first in every HTML head, fresh nonces per response.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { randomBytes } from "node:crypto";

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".json": "application/json", ".webmanifest": "application/manifest+json", ".png": "image/png", ".svg": "image/svg+xml",
};

export function contentPolicy(nonce, apiOrigin) {
  return [
    "default-src 'self'", "img-src 'self' data: blob: https:", "media-src 'self' data: blob: https:",
    `connect-src 'self' https://api.duckduckgo.com ${apiOrigin} http://127.0.0.1:* http://localhost:*`,
    `script-src 'self' 'nonce-${nonce}'`, "style-src 'self' 'unsafe-inline'", "frame-src 'self' https:",
    "object-src 'none'", "base-uri 'self'",
  ].join("; ");
}

async function findFile(roots, path) {
  for (const root of roots) {
    const file = join(root, normalize(path).replace(/^(\.\.[/\\])+/, ""));
    if (!file.startsWith(root)) continue;
    try {
      if ((await stat(file)).isFile()) return file;
    } catch {
      /* try the next root */
    }
  }
  return null;
}

/**
 * roots: folders searched in order. apiHandler(req, res) answers "/api/" paths on this origin
 * (the plain web setting, where the vendor's service shares the origin); apiOrigin goes into the policy.
 */
export async function startStaticServer({ roots, apiOrigin, apiHandler }) {
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, "http://local");
    if (apiHandler && url.pathname.startsWith("/api/")) return apiHandler(req, res);
    let path = decodeURIComponent(url.pathname);
    // Routes of the workspace are served by app.html, as the shell does for in-app addresses.
    let file = await findFile(roots, path === "/" ? "/app.html" : path);
    if (!file && !extname(path)) file = await findFile(roots, "/app.html");
    if (!file) {
      res.statusCode = 404;
      return res.end("not found");
    }
    let body = await readFile(file);
    const type = TYPES[extname(file)] || "application/octet-stream";
    if (type.startsWith("text/html")) {
      const scriptNonce = randomBytes(16).toString("base64");
      const styleNonce = randomBytes(16).toString("base64");
      const meta = `<meta http-equiv="Content-Security-Policy" content="${contentPolicy(scriptNonce, apiOrigin)}">`;
      body = Buffer.from(
        body.toString("utf8")
          .replace(/<head>/i, `<head>${meta}`)
          .replaceAll("__VANTREL_SCRIPT_NONCE__", scriptNonce)
          .replaceAll("__VANTREL_STYLE_NONCE__", styleNonce),
      );
    }
    res.setHeader("Content-Type", type);
    res.setHeader("Cache-Control", "no-store");
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}
