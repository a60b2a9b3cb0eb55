// Features this version does not have are not offered: their entries are hidden and their
// routes open a short page saying what they are.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { loadWorkspace, settle } from "../support/workspace.mjs";
import { ABSENT_FEATURES, isAbsent, setVendorReachable } from "../../src/shell/absent-features.js";
import { ABSENT_STRINGS } from "../../src/shell/absent-strings.js";
import { filterSlash, SLASH_ENTRIES } from "../../src/editor/slash-catalog.js";
import { MOVABLE_BUTTONS } from "../../src/shell/layout.js";

let w;
let CV;
before(async () => {
  w = await loadWorkspace({ url: "https://app.test/app.html" });
  ({ CV } = w);
});
after(() => w.close());

const shown = (id) => {
  const el = w.win.document.getElementById(id);
  return Boolean(el) && !el.classList.contains("absent-feature") && !el.classList.contains("hidden");
};

test("the frame offers no entry of a feature this version does not have", () => {
  for (const feature of ABSENT_FEATURES) {
    for (const id of feature.buttons) assert.equal(shown(id), false, `${feature.id}: #${id}`);
  }
  for (const id of ["newPage", "openDesignStudioSide", "openActivityTracker", "openRevisionSide", "openTrash", "openInfoSide", "openSettings",
    "cmdBtn", "topOpenBrowser", "topOpenTasks", "topOpenGraph", "topOpenStats", "topOpenHabits", "pomodoroBtn", "ambientBtn", "importBtn", "aiToggle"]) {
    assert.equal(shown(id), true, `#${id} stays`);
  }
});

test("the button layout editor does not offer them either", () => {
  CV.openLayoutEditor();
  const rows = [...w.win.document.querySelectorAll(".layout-row")].map((r) => r.dataset.id);
  assert.ok(rows.includes("openTrash"));
  for (const id of ["openCalls", "openFriends", "topOpenRSS", "openTools", "openAppStudioSide", "openCalendarSide"]) assert.ok(!rows.includes(id), id);
  assert.ok(MOVABLE_BUTTONS.length > rows.length);
});

test("each absent route opens a page naming the feature and saying it is not in this version", async () => {
  for (const feature of ABSENT_FEATURES.filter((f) => f.routes.length)) {
    for (const view of feature.routes) {
      await CV.routes.open(view);
      await settle();
      const tool = w.$("#toolView");
      assert.equal(tool.querySelector(".tool-title").textContent, ABSENT_STRINGS.en[`${feature.id}.name`], view);
      assert.match(tool.textContent, /This version of Vantrel does not have it\./, view);
    }
  }
  assert.equal(await CV.routes.openPath("/rss"), true);
  assert.equal(w.$("#toolView .tool-title").textContent, "RSS feeds");
});

test("the slash menu leaves out entries that would open a missing feature", () => {
  const kinds = new Set(filterSlash("").map((e) => e.kind));
  assert.ok(!kinds.has("_productivity") && !kinds.has("_template"));
  assert.ok(SLASH_ENTRIES.some((e) => e.kind === "_productivity"), "the catalogue itself is unchanged");
  assert.deepEqual(filterSlash("huddle"), []);
});

test("the marketplace and the account appear once the vendor's service answers", async () => {
  assert.equal(isAbsent("marketplace"), true);
  setVendorReachable(true);
  CV.applyAbsentFeatures();
  try {
    assert.equal(shown("openMarketplace"), true);
    assert.equal(shown("accountStatus"), true);
    assert.equal(shown("openFriends"), false, "friends stay hidden");
  } finally {
    setVendorReachable(false);
    CV.applyAbsentFeatures();
  }
  assert.equal(shown("openMarketplace"), false);
});

test("every absent feature has a name and a description in every language", () => {
  for (const [lang, column] of Object.entries(ABSENT_STRINGS)) {
    for (const feature of ABSENT_FEATURES) {
      assert.ok(column[`${feature.id}.name`] && column[`${feature.id}.what`], `${lang}: ${feature.id}`);
    }
  }
});
