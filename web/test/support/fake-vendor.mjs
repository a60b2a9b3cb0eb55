// A stand-in for the vendor's web service: the routes the workspace relies on, with canned answers.
import { createServer } from "node:http";

export const CANNED = {
  me: { role: "membre", user: { id: "u1", email: "ada@example.test", name: "Ada" } },
  guest: { role: "lecteur" },
  search: {
    results: [
      { title: "First <b>result</b>", url: "https://example.test/one", snippet: "One" },
      { title: "Second result", url: "https://example.test/two", snippet: "Two" },
    ],
    provider: "fake",
    moreResults: false,
    maxPages: 1,
    availableResults: 2,
  },
  apps: { apps: [{ id: "a1", name: "Notes <img src=x>", description: "An app", category: "Productivity" }], categories: ["Productivity"] },
  packs: { packs: [{ id: "p1", title: "Capitals", category: "Geography", language: "en", card_count: 1, install_count: 12 }] },
  install: { cards: [{ front: "France", back: "Paris" }], title: "Capitals", category: "Geography", language: "en" },
  manifest: { version: "0.1.76", url: "/downloads/vantrel-0.1.76-setup.exe", sha256: "0".repeat(64) },
  accountPages: [
    { id: "r1", title: "Remote one", content: JSON.stringify([{ type: "image", url: "/uploads/pic.png" }]), cover: "/api/uploads/cover.png" },
    { id: "r2", title: "Remote two", content: "[]", cover: "" },
  ],
};

/**
 * Starts the fake on 127.0.0.1 at an ephemeral port. `state` can be changed by tests:
 * role ("membre" | "lecteur" | null for signed out), failPages (set of ids), failPurge, searchError;
 * for updates: manifest (the JSON answered, or a string sent as is), manifestStatus, checksums
 * (the text of "/downloads/SHA256SUMS", 404 when null) and installer (the bytes of every installer);
 * for the revision pack store: packs and packInstall (its answers), packError (its error answer).
 * Every request is kept in `requests` with its body text.
 */
export async function startFakeVendor({ allowOrigins = [] } = {}) {
  const state = {
    role: "membre", failPages: new Set(), failPurge: false, searchError: "", requests: [],
    manifest: CANNED.manifest, manifestStatus: 200, checksums: null, installer: Buffer.from("installer"),
    packs: CANNED.packs, packInstall: CANNED.install, packError: "",
  };
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, "http://fake");
    const entry = { method: req.method, path: url.pathname, search: url.search, headers: req.headers, body: "" };
    state.requests.push(entry);
    const origin = req.headers.origin;
    if (origin && allowOrigins.includes(origin)) {
      res.setHeader("Access-Control-Allow-Origin", origin);
      res.setHeader("Access-Control-Allow-Credentials", "true");
      res.setHeader("Access-Control-Allow-Headers", "Content-Type, X-Vantrel-Client-Id");
      res.setHeader("Access-Control-Allow-Methods", "GET, POST, PUT, DELETE");
      res.setHeader("Vary", "Origin");
    }
    if (req.method === "OPTIONS") return send(res, 204, null);
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    entry.body = Buffer.concat(chunks).toString("utf8");
    route(state, req.method, url, res);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    state,
    handle: (req, res) => server.emit("request", req, res),
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

function send(res, status, body, type = "application/json") {
  res.statusCode = status;
  if (body === null) return res.end();
  res.setHeader("Content-Type", type);
  res.end(typeof body === "string" || Buffer.isBuffer(body) ? body : JSON.stringify(body));
}

function route(state, method, url, res) {
  const path = url.pathname;
  if (path === "/api/marketplace/me") {
    if (!state.role) return send(res, 200, {});
    return send(res, 200, state.role === "lecteur" ? CANNED.guest : CANNED.me);
  }
  if (path === "/api/browser/search") {
    if (state.searchError) return send(res, 200, { results: [], error: state.searchError });
    return send(res, 200, { ...CANNED.search, query: url.searchParams.get("q") });
  }
  if (path === "/api/pages" && method === "GET") return send(res, 200, CANNED.accountPages.map(({ id, title }) => ({ id, title })));
  const pageMatch = /^\/api\/pages\/([^/]+)$/.exec(path);
  if (pageMatch) {
    const id = decodeURIComponent(pageMatch[1]);
    const page = CANNED.accountPages.find((p) => p.id === id);
    if (!page || state.failPages.has(id)) return send(res, 500, { error: "failed" });
    return send(res, 200, page);
  }
  if (path.startsWith("/api/uploads/")) return send(res, 200, Buffer.from([137, 80, 78, 71]), "image/png");
  if (path === "/api/account/local-only-purge" && method === "POST") {
    return state.failPurge ? send(res, 500, { error: "failed" }) : send(res, 200, { ok: true, uploads_deleted: 2 });
  }
  if (path === "/api/marketplace/apps") return send(res, 200, CANNED.apps);
  const appMatch = /^\/api\/marketplace\/apps\/([^/]+)\/(sandbox|download)$/.exec(path);
  if (appMatch) {
    return appMatch[2] === "sandbox"
      ? send(res, 200, "<!doctype html><title>Sandbox</title><p>App</p>", "text/html")
      : send(res, 200, Buffer.from("PK\u0005\u0006" + "\0".repeat(18)), "application/zip");
  }
  if (path.startsWith("/api/revision-store") && state.packError) return send(res, 500, { error: state.packError });
  if (path === "/api/revision-store") return method === "POST" ? send(res, 200, { ok: true, id: "p2" }) : send(res, 200, state.packs);
  if (/^\/api\/revision-store\/[^/]+\/install$/.test(path)) return method === "POST" ? send(res, 200, state.packInstall) : send(res, 405, { error: "POST only" });
  if (path === "/vantrel-update.json") return send(res, state.manifestStatus, state.manifest);
  if (path === "/downloads/SHA256SUMS") return state.checksums === null ? send(res, 404, "not found", "text/plain") : send(res, 200, state.checksums, "text/plain");
  if (path.startsWith("/downloads/")) return send(res, 200, state.installer, "application/octet-stream");
  if (path.startsWith("/api/")) return send(res, 200, { ok: true, path });
  return send(res, 404, { error: "not found" });
}
