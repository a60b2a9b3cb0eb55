import { test } from "node:test";
import assert from "node:assert/strict";
import { countInHtml, replaceInHtml, applyMultiAction } from "../../src/editor/block-ops.js";

test("find and replace touch text, never markup", () => {
  const html = 'Bold <b class="bold">bold</b> &amp; <a href="/bold">BOLD</a>';
  assert.equal(countInHtml(html, "bold"), 3);
  assert.equal(countInHtml(html, "class"), 0);
  assert.equal(countInHtml("a &lt; b", "<"), 1);
  assert.equal(countInHtml(html, ""), 0);
  assert.equal(replaceInHtml(html, "bold", "x"), 'x <b class="bold">x</b> &amp; <a href="/bold">x</a>');
  assert.equal(replaceInHtml("cost", "cost", "$& <i>"), "$&amp; &lt;i&gt;", "replacement is literal, escaped text");
  assert.equal(replaceInHtml("a.b", ".", "-"), "a-b");
});

test("multi-selection actions", () => {
  const blocks = [{ type: "p", text: "a" }, { type: "todo", text: "b", checked: true }, { type: "divider" }, { type: "h1", text: "c" }];
  const table = [
    ["delete", [0, 3], ["todo", "divider"]],
    ["duplicate", [1], ["p", "todo", "todo", "divider", "h1"]],
    ["bullet", [1, 2, 3], ["p", "bullet", "divider", "bullet"]],
    ["todo", [0], ["todo", "todo", "divider", "h1"]],
    ["cancel", [0], ["p", "todo", "divider", "h1"]],
  ];
  for (const [action, selected, types] of table) {
    const out = applyMultiAction(blocks, selected, action);
    assert.deepEqual(out.map((b) => b.type), types, action);
  }
  assert.equal(applyMultiAction(blocks, [1], "bullet")[1].checked, undefined);
  assert.equal(applyMultiAction(blocks, [0], "todo")[0].checked, false);
  const dup = applyMultiAction(blocks, [0], "duplicate");
  assert.notEqual(dup[0], dup[1], "a duplicate is a copy");
});
