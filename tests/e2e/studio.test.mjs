// The design studio in the real program: its module loads from the embedded assets under the
// real content policy, a drag with real pointer input snaps to the grid, and the document is
// still there after a restart.
import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { useWorkspace, waitUntil, recordProblems } from "./lib/app.mjs";

const mouse = (ws, type, x, y) => ws.send("Input.dispatchMouseEvent", { type, x, y, button: "left", buttons: type === "mouseReleased" ? 0 : 1, clickCount: 1 });

describe("design studio in the desktop program", () => {
  const running = useWorkspace();

  test("opens from the stub, drags a layer onto the grid, and keeps it across a restart", async () => {
    let { ws } = running;
    const problems = recordProblems(ws);
    await ws.evaluate(`CV.openDesignStudio()`);
    await waitUntil(() => ws.evaluate(`!!document.querySelector(".ds-layer[data-id='rect-1']")`), { what: "the studio's canvas" });
    assert.equal(await ws.evaluate(`document.querySelector(".ds-status").textContent`), "4 layers - 100% - snap - Desktop frame");
    assert.equal(await ws.evaluate(`location.pathname`), "/figma");
    const box = await ws.evaluate(`(() => { const r = document.querySelector(".ds-layer[data-id='rect-1']").getBoundingClientRect(); return { x: r.x + 30, y: r.y + 30 }; })()`);
    await mouse(ws, "mousePressed", box.x, box.y);
    for (let step = 1; step <= 13; step += 4) await mouse(ws, "mouseMoved", box.x + Math.min(13, step), box.y + 5);
    await mouse(ws, "mouseMoved", box.x + 13, box.y + 5);
    await mouse(ws, "mouseReleased", box.x + 13, box.y + 5);
    const x = await ws.evaluate(`JSON.parse(localStorage.getItem("cvDesignStudioDocV1")).layers.find((l) => l.id === "rect-1").x`);
    assert.equal(x, 344, "328 + 13 snaps to 344");
    assert.deepEqual(problems, []);

    ws = await running.restart();
    await ws.evaluate(`CV.openDesignStudio()`);
    await waitUntil(() => ws.evaluate(`!!document.querySelector(".ds-layer[data-id='rect-1']")`), { what: "the studio after the restart" });
    assert.equal(await ws.evaluate(`document.querySelector(".ds-layer[data-id='rect-1']").style.left`), "344px");
  });
});
