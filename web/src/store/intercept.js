// Answers private-data requests from the local store and blocks the rest from reaching a server.
import { markdownToBlocks } from "./model.js";
import { sameOrigin } from "../bridge/rewrite.js";

export const PRIVATE_PREFIXES = [
  "/api/pages", "/api/trash", "/api/upload", "/api/import", "/api/export", "/api/settings", "/api/tasks",
  "/api/habits", "/api/search", "/api/graph", "/api/stats", "/api/wstats", "/api/ai", "/api/deadlinks",
  "/api/capture", "/api/rss", "/api/qr", "/api/apps",
];
export const BLOCKED_MESSAGE = "Donnees personnelles en stockage navigateur local: requete serveur bloquee.";
export const OCR_MESSAGE = "OCR image non disponible avec les modeles text.";

/** "Equal to or under" a prefix. */
export const isUnder = (path, prefix) => path === prefix || path.startsWith(`${prefix}/`);

/**
 * Routes a same-origin request. Returns { kind: "local", handler } for a path answered here,
 * { kind: "blocked" } for a private path, or { kind: "pass" }.
 */
export function routeRequest(method, path) {
  const m = method.toUpperCase();
  if (path === "/api/category-sources" && (m === "GET" || m === "POST")) return { kind: "local", handler: m === "GET" ? "sourcesList" : "sourcesAdd" };
  if (path.startsWith("/api/category-sources/") && m === "DELETE") return { kind: "local", handler: "sourcesDelete" };
  if (path === "/api/upload" && m === "POST") return { kind: "local", handler: "upload" };
  if (path === "/api/convert/md" && m === "POST") return { kind: "local", handler: "convertMd" };
  if (path === "/api/ai/models") return { kind: "local", handler: "models" };
  if (path === "/api/ai/task" && m === "POST") return { kind: "local", handler: "task" };
  if (path === "/api/ai/chat" && m === "POST") return { kind: "local", handler: "chat" };
  if (path === "/api/ai/ocr" && m === "POST") return { kind: "local", handler: "ocr" };
  if (PRIVATE_PREFIXES.some((p) => isUnder(path, p))) return { kind: "blocked" };
  return { kind: "pass" };
}

const toResponse = (Response, status, body) =>
  new Response(JSON.stringify(body), { status, headers: { "Content-Type": "application/json" } });

/**
 * Wraps `next` (the bridge's rewrite). `handlers` answers local routes:
 * async (name, { url, request }) => { status, body } | Response.
 */
export function createInterceptingFetch({ next, documentUrl, handlers, Request, Response, beforePrivate }) {
  return async function interceptedFetch(input, init) {
    let url;
    try {
      const raw = typeof input === "string" || input instanceof URL ? String(input) : input.url;
      url = new URL(raw, documentUrl());
    } catch {
      return next(input, init);
    }
    if (!sameOrigin(url, new URL(documentUrl()))) return next(input, init);
    const method = (init && init.method) || (typeof input === "object" && input.method) || "GET";
    const route = routeRequest(method, url.pathname);
    if (route.kind === "pass") return next(input, init);
    beforePrivate?.();
    if (route.kind === "blocked") return toResponse(Response, 403, { error: BLOCKED_MESSAGE });
    const isRequest = typeof input === "object" && !(input instanceof URL);
    const request = isRequest ? (init ? new Request(input, init) : input) : new Request(url.href, init);
    const answer = await handlers(route.handler, { url, request });
    if (answer instanceof Response) return answer;
    return toResponse(Response, answer.status ?? 200, answer.body);
  };
}

/** Handlers over a store for the local routes. */
export function createRouteHandlers({ store, ai, Response }) {
  return async function handle(name, { url, request }) {
    switch (name) {
      case "sourcesList":
        return { body: await store.categorySources(url.searchParams.get("category") || "") };
      case "sourcesAdd": {
        const form = await request.formData();
        return { body: await store.addCategorySources(form.get("category") || url.searchParams.get("category") || "", form.getAll("files")) };
      }
      case "sourcesDelete":
        return { body: await store.deleteCategorySource(decodeURIComponent(url.pathname.slice("/api/category-sources/".length))) };
      case "upload": {
        let file = null;
        try {
          file = (await request.formData()).get("file");
        } catch {
          file = null;
        }
        if (!file || typeof file === "string") return { status: 400, body: { error: "aucun file" } };
        return { body: { url: await store.fileDataUrl(file), name: file.name || "file" } };
      }
      case "convertMd": {
        const body = await request.json().catch(() => ({}));
        return { body: { blocks: markdownToBlocks(body.markdown || "") } };
      }
      case "models":
        return { body: await ai.models() };
      case "task": {
        const body = await request.json().catch(() => ({}));
        return { body: await ai.task(body.task, body.text) };
      }
      case "chat": {
        const body = await request.json().catch(() => ({}));
        return ai.chat(body, Response);
      }
      case "ocr":
        return { body: { error: OCR_MESSAGE } };
      default:
        return { status: 404, body: { error: "not found" } };
    }
  };
}

