// Server-style request functions of CV.api. The storage adapter replaces the private ones.

export function createRemoteApi(fetchFn) {
  const json = async (path, init) => {
    const res = await fetchFn(path, init);
    const body = await res.json().catch(() => ({}));
    if (!res.ok && body && typeof body === "object" && !body.error) body.error = `HTTP ${res.status}`;
    return body;
  };
  const send = (method, body) => ({ method, headers: { "Content-Type": "application/json" }, body: JSON.stringify(body ?? {}) });
  const enc = encodeURIComponent;
  return {
    request: (path, init) => fetchFn(path, init),
    json,
    pages: () => json("/api/pages"),
    page: (id) => json(`/api/pages/${enc(id)}`),
    create: (body) => json("/api/pages", send("POST", body)),
    update: (id, body) => fetchFn(`/api/pages/${enc(id)}`, send("PUT", body)),
    del: (id) => json(`/api/pages/${enc(id)}`, { method: "DELETE" }),
    search: (q) => json(`/api/search?q=${enc(q)}`),
    me: () => json("/api/marketplace/me", { cache: "no-store" }),
    marketplaceApps: () => json("/api/marketplace/apps"),
    friends: () => json("/api/friends"),
    shares: () => json("/api/shares"),
  };
}
