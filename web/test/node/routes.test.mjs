import { test, describe } from "node:test";
import assert from "node:assert/strict";
import { parseAppRoute, shouldSetRoute, chooseStartView, slugForTitle, pageRoute, ROUTE_TABLE } from "../../src/shell/routes.js";

describe("parseAppRoute", () => {
  const table = [
    ["/", null],
    ["", null],
    ["/app", { view: "home" }],
    ["/app.html", { view: "home" }],
    ["/page/abc", { view: "page", id: "abc" }],
    ["/page/my%20page/", { view: "page", id: "my page" }],
    ["/page/bad%E0", { view: "page", id: "bad%E0" }],
    ["/Settings/", { view: "settings", slug: "settings" }],
    ["/apps", { view: "marketplace", slug: "apps" }],
    ["/stats", { view: "statistics", slug: "stats" }],
    ["/activity", { view: "activity", slug: "activity" }],
    ["/nowhere", null],
    ["/settings/extra", null],
  ];
  for (const [path, expected] of table) test(JSON.stringify(path), () => assert.deepEqual(parseAppRoute(path), expected));
});

test("every tool-page title pushes a slug that routes back to its view", () => {
  for (const [slug, , titles] of ROUTE_TABLE) for (const title of titles) {
    assert.equal(slugForTitle(title), slug, title);
    assert.equal(parseAppRoute(`/${slugForTitle(title)}`).view, ROUTE_TABLE.find(([s]) => s === slug)[1]);
  }
  assert.equal(slugForTitle("AI Web Search"), "browser");
  assert.equal(slugForTitle("Antrel"), "activity");
  assert.equal(slugForTitle("Untitled tool"), "");
});

test("pageRoute encodes the id", () => {
  assert.equal(pageRoute("a b/c"), "/page/a%20b%2Fc");
  assert.deepEqual(parseAppRoute(pageRoute("a b/c")), { view: "page", id: "a b/c" });
});

test("setAppRoute pushes only when it would change something", () => {
  const at = (pathname, search = "", hash = "") => ({ pathname, search, hash });
  const table = [
    ["/settings", { suppressed: false, location: at("/app.html") }, true],
    ["/settings", { suppressed: true, location: at("/app.html") }, false],
    ["", { suppressed: false, location: at("/app.html") }, false],
    ["/settings", { suppressed: false, location: at("/settings") }, false],
    ["/settings", { suppressed: false, location: at("/settings", "?v=1") }, true],
    ["/settings", { suppressed: false, location: at("/settings", "", "#x") }, true],
  ];
  for (const [path, ctx, expected] of table) assert.equal(shouldSetRoute(path, ctx), expected, JSON.stringify([path, ctx]));
});

describe("start view", () => {
  const pages = [
    { id: "p1", deleted_at: null, encrypted: 0 },
    { id: "gone", deleted_at: 5, encrypted: 0 },
    { id: "secret", deleted_at: null, encrypted: 1 },
    { id: "locked", deleted_at: null, encrypted: 0, props: '{"_hidden":true}' },
    { id: "under", parent_id: "locked", deleted_at: null, encrypted: 0 },
  ];
  const base = { pathname: "/app.html", hash: "", search: "", lastPage: null, pages };
  const table = [
    ["route wins over everything", { pathname: "/trash", hash: "#marketplace", search: "?view=tools", lastPage: "p1" }, { view: "trash", slug: "trash", source: "route" }],
    ["page route", { pathname: "/page/p%201" }, { view: "page", id: "p 1", source: "route" }],
    ["the document's own address falls through to lastPage", { pathname: "/app.html", search: "?v=0.1.75&native=1", lastPage: "p1" }, { view: "page", id: "p1", source: "lastPage" }],
    ["the document's own address still honours a hash", { pathname: "/app.html", hash: "#marketplace" }, { view: "marketplace", source: "hash", clearHash: true }],
    ["hash target", { pathname: "/", hash: "#Design " }, { view: "figma", source: "hash", clearHash: true }],
    ["hash clipper", { pathname: "/", hash: "#webclipper" }, { view: "web-clipper", source: "hash", clearHash: true }],
    ["hash revisions", { pathname: "/", hash: "#revisions" }, { view: "revision", source: "hash", clearHash: true }],
    ["view parameter", { pathname: "/", search: "?v=0.1.75&view=aide" }, { view: "info", source: "query" }],
    ["view research", { pathname: "/", search: "?view=research" }, { view: "research", source: "query" }],
    ["unknown path falls through to lastPage", { pathname: "/nowhere", lastPage: "p1" }, { view: "page", id: "p1", source: "lastPage" }],
    ["deleted lastPage gives Home", { pathname: "/", lastPage: "gone" }, { view: "home", source: "default" }],
    ["encrypted lastPage gives Home", { pathname: "/", lastPage: "secret" }, { view: "home", source: "default" }],
    ["hidden lastPage gives Home", { pathname: "/", lastPage: "locked" }, { view: "home", source: "default" }],
    ["lastPage under a hidden page gives Home", { pathname: "/", lastPage: "under" }, { view: "home", source: "default" }],
    ["missing lastPage gives Home", { pathname: "/", lastPage: "missing" }, { view: "home", source: "default" }],
  ];
  for (const [name, input, expected] of table) test(name, () => assert.deepEqual(chooseStartView({ ...base, ...input }), expected));
});
