// The vendor-service double answers every route the workspace relies on, as callers expect them.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startFakeVendor } from "../support/fake-vendor.mjs";

let vendor;
before(async () => {
  vendor = await startFakeVendor({ allowOrigins: ["vantrel://app"] });
});
after(() => vendor.close());

test("routes and the fields callers read", async () => {
  const table = [
    ["GET", "/api/marketplace/me", (b) => b.role && b.user],
    ["GET", "/api/browser/search?q=x&type=web&count=10&offset=0&lang=en&country=us", (b) => Array.isArray(b.results) && "provider" in b && "moreResults" in b && "maxPages" in b && "availableResults" in b],
    ["GET", "/api/pages", (b) => Array.isArray(b) && b[0].id],
    ["GET", "/api/pages/r1", (b) => b.id === "r1" && typeof b.content === "string"],
    ["POST", "/api/account/local-only-purge", (b) => typeof b.uploads_deleted === "number"],
    ["GET", "/api/marketplace/apps", (b) => Array.isArray(b.apps)],
    ["GET", "/api/revision-store?q=x&category=c&language=en&limit=5", (b) => Array.isArray(b.packs)],
    ["POST", "/api/revision-store", (b) => b.ok],
    ["POST", "/api/revision-store/p1/install", (b) => Array.isArray(b.cards) && b.title],
    ["GET", "/vantrel-update.json?cb=1", (b) => b.version],
    ["GET", "/api/friends", (b) => b.ok],
  ];
  for (const [method, path, check] of table) {
    const res = await fetch(vendor.origin + path, { method, headers: { "X-Vantrel-Client-Id": "c1" } });
    assert.equal(res.status, 200, path);
    assert.ok(check(await res.json()), path);
  }
  const zip = await fetch(`${vendor.origin}/api/marketplace/apps/a1/download`);
  assert.equal(zip.headers.get("content-type"), "application/zip");
  assert.match(await (await fetch(`${vendor.origin}/api/marketplace/apps/a1/sandbox`)).text(), /<title>Sandbox/);
  const search = vendor.state.requests.find((r) => r.path === "/api/browser/search");
  assert.equal(search.headers["x-vantrel-client-id"], "c1");
});

test("scripted states: guest, signed out, search error in a 200 body, credentialed CORS", async () => {
  vendor.state.role = "lecteur";
  assert.deepEqual(await (await fetch(`${vendor.origin}/api/marketplace/me`)).json(), { role: "lecteur" });
  vendor.state.role = null;
  assert.deepEqual(await (await fetch(`${vendor.origin}/api/marketplace/me`)).json(), {});
  vendor.state.searchError = "Quota reached";
  const body = await (await fetch(`${vendor.origin}/api/browser/search?q=x`)).json();
  assert.deepEqual([body.results, body.error], [[], "Quota reached"]);
  const cors = await fetch(`${vendor.origin}/api/marketplace/me`, { headers: { Origin: "vantrel://app" } });
  assert.equal(cors.headers.get("access-control-allow-origin"), "vantrel://app");
  assert.equal(cors.headers.get("access-control-allow-credentials"), "true");
  const foreign = await fetch(`${vendor.origin}/api/marketplace/me`, { headers: { Origin: "https://evil.test" } });
  assert.equal(foreign.headers.get("access-control-allow-origin"), null);
});
