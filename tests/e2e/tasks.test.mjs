// Tasks and revision cards in the real program: the embedded Tasks module lists the to-dos of a
// page with their late and today counts, and a task typed in the compose line lands, escaped, in
// the inbox page; a card added in Revision and reviewed "Good" is due tomorrow.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { useWorkspace, waitUntil, recordProblems, clickOn as click } from "./lib/app.mjs";

async function pressEnter(ws) {
  for (const type of ["keyDown", "keyUp"]) {
    await ws.send("Input.dispatchKeyEvent", { type, key: "Enter", code: "Enter", windowsVirtualKeyCode: 13, ...(type === "keyDown" ? { text: "\r" } : {}) });
  }
}

describe("tasks and revision cards in the desktop program", () => {
  const running = useWorkspace();
  const openTasks = async (ws) => {
    await click(ws, "#topOpenTasks");
    await waitUntil(() => ws.evaluate(`location.pathname === "/tasks" && !!document.querySelector(".tasks-page")`), { what: "the Tasks page" });
  };

  test("a page with three to-dos shows them with late and today counts", async () => {
    const { ws } = running;
    const problems = recordProblems(ws);
    await ws.evaluate(`(async () => {
      const today = CV.today();
      const [y, m, d] = today.split("-").map(Number);
      const yesterday = CV.localDate(new Date(y, m - 1, d - 1, 12));
      await CV.api.create({ title: "Launch plan", content: JSON.stringify([
        { type: "todo", text: "Send the invoices", checked: false, due: yesterday },
        { type: "todo", text: "Call the printer", checked: false, due: today, priority: "high" },
        { type: "todo", text: "Write the post", checked: false },
      ]) });
      await CV.loadTree();
    })()`);
    await openTasks(ws);
    await waitUntil(() => ws.evaluate(`document.querySelectorAll(".tasks-row").length === 3`), { what: "the three tasks" });
    const header = await ws.evaluate(`({
      open: document.querySelector(".tasks-open-count").textContent,
      late: document.querySelector(".tasks-late-line").textContent,
      counts: [...document.querySelectorAll(".tasks-filter")].map((b) => b.dataset.filter + "=" + b.querySelector(".tasks-count").textContent),
      first: document.querySelector(".tasks-row .tasks-due-label").textContent,
    })`);
    assert.equal(header.open, "3 open tasks");
    assert.equal(header.late, "1 late task need attention.");
    assert.deepEqual(header.counts, ["open=3", "today=1", "overdue=1", "high=1", "upcoming=0", "nodate=1"]);
    assert.match(header.first, /^Late /);
    assert.deepEqual(problems, []);
  });

  test("a task typed in the compose line lands escaped in the inbox and shows as text", async () => {
    const { ws } = running;
    const problems = recordProblems(ws);
    if (await ws.evaluate(`location.pathname !== "/tasks"`)) await openTasks(ws);
    const rows = await ws.evaluate(`document.querySelectorAll(".tasks-row").length`);
    await click(ws, ".tasks-compose-text");
    await ws.send("Input.insertText", { text: "Check <script>alert(1)</script> & co" });
    await pressEnter(ws);
    await waitUntil(() => ws.evaluate(`document.querySelectorAll(".tasks-row").length === ${rows + 1}`), { what: "the composed task" });
    const inbox = await ws.evaluate(`(async () => {
      const page = (await CV.api.pages()).find((p) => p.title === "Tasks" && !p.parent_id);
      const full = await CV.api.record(page.id);
      return { icon: page.icon, blocks: JSON.parse(full.content) };
    })()`);
    assert.equal(inbox.blocks.length, 1);
    assert.equal(inbox.blocks[0].type, "todo");
    assert.equal(inbox.blocks[0].text, "Check &lt;script&gt;alert(1)&lt;/script&gt; &amp; co");
    assert.equal(await ws.evaluate(`[...document.querySelectorAll(".tasks-text")].some((el) => el.textContent === "Check <script>alert(1)</script> & co")`), true);
    assert.deepEqual(problems, []);
  });

  test("a card added in Revision and reviewed Good is due tomorrow", async () => {
    const { ws } = running;
    const problems = recordProblems(ws);
    await click(ws, "#openRevisionSide");
    await waitUntil(() => ws.evaluate(`location.pathname === "/revision" && !!document.querySelector(".revision-page")`), { what: "the Revision page" });
    assert.equal(await ws.evaluate(`document.querySelector(".revision-empty")?.textContent`), "No cards due right now.");
    await click(ws, '.revision-tab[data-tab="add"]');
    await click(ws, ".revision-in-front");
    await ws.send("Input.insertText", { text: "Capital of Portugal?" });
    await click(ws, ".revision-in-back");
    await ws.send("Input.insertText", { text: "Lisbon" });
    await click(ws, ".revision-add-btn");
    await waitUntil(() => ws.evaluate(`document.querySelector("#openRevisionSide .revision-badge")?.textContent === "1"`), { what: "the badge" });
    await click(ws, '.revision-tab[data-tab="study"]');
    await click(ws, ".revision-show");
    await waitUntil(() => ws.evaluate(`document.querySelector(".revision-back-text")?.textContent === "Lisbon"`), { what: "the answer" });
    const reviewedAt = Date.now();
    await click(ws, '.revision-rate[data-rating="good"]');
    await waitUntil(() => ws.evaluate(`document.querySelector(".revision-empty")?.textContent === "No cards due right now."`), { what: "the study view to empty" });
    const card = await ws.evaluate(`JSON.parse(localStorage.getItem("cvRevisionCards"))[0]`);
    assert.deepEqual([card.front, card.intervalDays, card.state, card.reviews, card.lastRating], ["Capital of Portugal?", 1, "review", 1, "good"]);
    const day = 86400000;
    assert.ok(card.dueAt >= reviewedAt + day - 60000 && card.dueAt <= Date.now() + day + 60000, "due one day after the review");
    assert.equal(await ws.evaluate(`document.querySelector("#openRevisionSide .revision-badge")`), null);
    assert.deepEqual(problems, []);
  });
});
