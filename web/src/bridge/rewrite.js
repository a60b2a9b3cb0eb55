// Sends same-origin "/api/" requests to the vendor's web service while running in the desktop shell.

/**
 * Same scheme and host. Compared by parts because the app's own custom scheme has an opaque
 * ("null") origin in some URL parsers, and two opaque origins must not count as equal by text.
 */
export const sameOrigin = (a, b) => a.protocol === b.protocol && a.host === b.host;

/**
 * Decides where a request goes. Returns null when the request passes unchanged,
 * else { url, credentials } for the vendor's origin.
 */
export function planRewrite(input, init, { documentUrl, apiOrigin, isDesktop }) {
  if (!isDesktop || !apiOrigin) return null;
  const raw = typeof input === "string" ? input : input && typeof input.url === "string" ? input.url : input instanceof URL ? input.href : null;
  if (raw == null) return null;
  let target;
  let base;
  try {
    base = new URL(documentUrl);
    target = new URL(raw, base);
  } catch {
    return null;
  }
  if (!sameOrigin(target, base) || !target.pathname.startsWith("/api/")) return null;
  let api;
  try {
    api = new URL(apiOrigin);
  } catch {
    return null;
  }
  const url = api.origin + target.pathname + target.search + target.hash;
  const credentials = init && init.credentials ? init.credentials : callerCredentials(input) || "include";
  return { url, credentials };
}

// A request object carries "same-origin" unless its creator chose another mode.
function callerCredentials(input) {
  if (input && typeof input === "object" && typeof input.credentials === "string" && input.credentials !== "same-origin") {
    return input.credentials;
  }
  return "";
}

/** Wraps a fetch function with the rewrite above. */
export function createRewriteFetch({ fetch, apiOrigin, isDesktop, documentUrl, Request }) {
  return function rewrittenFetch(input, init) {
    const plan = planRewrite(input, init, { documentUrl: documentUrl(), apiOrigin, isDesktop });
    if (!plan) return fetch(input, init);
    if (typeof input === "string" || input instanceof URL) {
      return fetch(plan.url, { ...(init || {}), credentials: plan.credentials });
    }
    // Re-create the request for the new address, keeping method, headers, body and the rest.
    const moved = new Request(plan.url, input);
    return fetch(moved, { ...(init || {}), credentials: plan.credentials });
  };
}
