import { test } from "node:test";
import assert from "node:assert/strict";
import { chatUrl, parseSseChunk, taskMessages, toneText, guessLanguage, languageLine, callLocalEndpoint, listModels, pickModel, runModel, TASK_PROMPTS } from "../../src/store/ai.js";
import { createFakeFetch } from "../support/harness.mjs";

test("chat address building", () => {
  const table = [
    ["http://127.0.0.1:1234", "http://127.0.0.1:1234/v1/chat/completions"],
    ["http://127.0.0.1:1234/", "http://127.0.0.1:1234/v1/chat/completions"],
    ["http://localhost:8080/v1", "http://localhost:8080/v1/chat/completions"],
    ["http://localhost:8080/v1/", "http://localhost:8080/v1/chat/completions"],
    ["http://h/v1/chat/completions", "http://h/v1/chat/completions"],
  ];
  for (const [input, expected] of table) assert.equal(chatUrl(input), expected, input);
  assert.throws(() => chatUrl("  "), { message: "Missing local endpoint." });
});

test("server-sent lines: delta or message content, [DONE] and junk skipped", () => {
  const chunk = [
    'data: {"choices":[{"delta":{"content":"Hel"}}]}',
    "",
    'data: {"choices":[{"delta":{"content":"lo"}}]}',
    ": keep-alive",
    'data: {"choices":[{"message":{"content":"!"}}]}',
    "data: {broken",
    'data: {"choices":[{"delta":{}}]}',
    "data: [DONE]",
  ].join("\n");
  assert.deepEqual(parseSseChunk(chunk), ["Hel", "lo", "!"]);
});

test("task messages: prompt, tone line, user text cut to its limit", () => {
  const plain = taskMessages("summary", "x".repeat(7000), {});
  assert.deepEqual(plain.map((m) => m.role), ["system", "user"]);
  assert.equal(plain[0].content, TASK_PROMPTS.summary);
  assert.equal(plain[1].content.length, 6000);
  assert.equal(taskMessages("videoSummary", "y".repeat(40000), {})[1].content.length, 30000);
  const toned = taskMessages("fix", "t", { tone: "direct" });
  assert.equal(toned[1].content, "TONE OVERRIDE: Use a direct, concise, practical tone. Avoid fluff. Keep the user's requested language.");
  assert.equal(taskMessages("unknown", "t", {}), null);
  assert.equal(toneText({ tone: "custom", customTone: "Like a pirate." }), "Like a pirate.");
  assert.equal(toneText({ tone: "Be brief." }), "Be brief.");
  assert.equal(toneText({}), "");
});

test("language guess and override line", () => {
  const table = [
    ["Comment est-ce que je peux faire ça pour vous ?", "French"],
    ["¿Cómo puedo hacer esto con los datos?", "Spanish"],
    ["Wie kann ich das mit der Liste machen und was ist das?", "German"],
    ["Come posso fare questo per il progetto che non funziona?", "Italian"],
    ["How can I do this with the list and what is that?", "English"],
    ["12345", null],
  ];
  for (const [text, lang] of table) assert.equal(guessLanguage(text), lang, text);
  assert.match(languageLine({ responseLanguage: "German" }), /^CRITICAL LANGUAGE OVERRIDE: Answer only in German\./);
  assert.match(languageLine({ sameLanguage: true, lastQuestion: "???" }), /the same language as the user's latest question/);
  assert.equal(languageLine({}), "");
});

test("local endpoint call: body, bearer key, failure text, streamed answer", async () => {
  const sse = 'data: {"choices":[{"delta":{"content":"A"}}]}\n\ndata: {"choices":[{"delta":{"content":"B"}}]}\n\ndata: [DONE]\n\n';
  const fetch = createFakeFetch({
    "POST /ok/v1/chat/completions": (req) => req.json().then((body) => ({ choices: [{ message: { content: ` ${body.model}:${body.temperature} ` } }] })),
    "POST /stream/v1/chat/completions": () => new Response(sse),
    "POST /down/v1/chat/completions": () => new Response("no", { status: 502 }),
  }, { base: "http://127.0.0.1:9/" });
  const cfg = (path, extra) => ({ localEndpoint: `http://127.0.0.1:9/${path}`, localModel: "m1", ...extra });
  assert.equal(await callLocalEndpoint(fetch, cfg("ok", { localApiKey: "k" }), []), " m1:0.7 ");
  assert.equal(fetch.calls[0].request.headers.get("authorization"), "Bearer k");
  assert.equal(await callLocalEndpoint(fetch, cfg("ok", { temperature: "0.2" }), []), " m1:0.2 ");
  assert.equal(fetch.calls[1].request.headers.get("authorization"), null);
  const pieces = [];
  assert.equal(await callLocalEndpoint(fetch, cfg("stream"), [], { stream: true, onPiece: (p) => pieces.push(p) }), "AB");
  assert.deepEqual(pieces, ["A", "B"]);
  await assert.rejects(callLocalEndpoint(fetch, cfg("down"), []), { message: "Local endpoint unavailable (HTTP 502). Check CORS/Private Network Access." });
});

test("model choice: remembered model when usable, else the first installed one", async () => {
  const builtIn = (availability) => ({ LanguageModel: { availability: async () => availability } });
  const local = { localEndpoint: "http://127.0.0.1:9", localModel: "m" };
  assert.deepEqual((await listModels({}, {})).map((m) => m.id), []);
  const unprobed = await listModels(local, builtIn("available"));
  assert.deepEqual(unprobed.map((m) => [m.id, m.installed]), [["openai-local", true], ["chrome:prompt-api", false]], "not asked unless probing");
  const both = await listModels(local, builtIn("available"), { probe: true });
  assert.deepEqual(both.map((m) => [m.id, m.installed]), [["openai-local", true], ["chrome:prompt-api", true]]);
  assert.equal(pickModel(both, "chrome:prompt-api").id, "chrome:prompt-api");
  assert.equal(pickModel(both, "webllm:gone").id, "openai-local");
  const downloadable = await listModels({}, builtIn("downloadable"), { probe: true });
  assert.equal(pickModel(downloadable, "chrome:prompt-api"), null, "a built-in model not yet available is not used");
});

test("the built-in model gets the system lines and history, answers the last question", async () => {
  const created = [];
  const win = {
    LanguageModel: {
      availability: async () => "available",
      create: async (opts) => {
        created.push(opts);
        return { prompt: async (q) => `answer to ${q}`, destroy: () => created.push("destroyed") };
      },
    },
  };
  const pieces = [];
  const messages = [{ role: "system", content: "S1" }, { role: "system", content: "S2" }, { role: "user", content: "q1" }, { role: "assistant", content: "a1" }, { role: "user", content: "q2" }];
  assert.equal(await runModel({ id: "chrome:prompt-api" }, messages, { win, onPiece: (p) => pieces.push(p) }), "answer to q2");
  assert.deepEqual(created[0].expectedOutputs, [{ type: "text", languages: ["en"] }]);
  assert.deepEqual(created[0].initialPrompts, [{ role: "system", content: "S1\n\nS2" }, { role: "user", content: "q1" }, { role: "assistant", content: "a1" }]);
  assert.equal(created[1], "destroyed");
  assert.deepEqual(pieces, ["answer to q2"]);
});
