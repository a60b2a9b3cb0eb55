// The slash menu's catalogue (data) and its filtering and scoring. Titles, descriptions and
// category names live in the menu's word table by entry id; the words a template puts in the page
// are written here in English and looked up in the template table when the entry is chosen.
import { emptyTable } from "./table-ops.js";
import { isAbsentSlashEntry } from "../shell/absent-features.js";
import { SLASH_STRINGS } from "./slash-strings.js";
import { TEMPLATE_STRINGS } from "./template-strings.js";

const B = (type, text = "", extra = {}) => ({ type, text, ...extra });
const todo = (text = "") => ({ type: "todo", text, checked: false });
const table = (header, rows = 1) => {
  const t = emptyTable(header.length, 0);
  t.rows = [header, ...Array.from({ length: rows }, () => Array(header.length).fill(""))];
  return { type: "table", ...t };
};
const tableRows = (header, rows) => {
  const t = table(header, 0);
  t.rows = [header, ...rows.map((r) => [...r, ...Array(Math.max(0, header.length - r.length)).fill("")])];
  return t;
};
/** "MM/DD/YYYY" of a local day. */
const usDate = (d) => `${String(d.getMonth() + 1).padStart(2, "0")}/${String(d.getDate()).padStart(2, "0")}/${d.getFullYear()}`;
const section = (title, ...rest) => () => [B("h2", title), ...rest.map((x) => (typeof x === "function" ? x() : x))];

const TEXT_FIELDS = ["text", "author", "body", "label", "a", "b"];
/**
 * A template's blocks with their words passed through `word` (English text → the page's text,
 * already escaped for block HTML) and "{date}" filled. A field that is one bold word stays bold.
 */
function fillTemplate(list, word, date) {
  const one = (text) => word(text).replace("{date}", date);
  const field = (html) => {
    const bold = /^<b>(.*)<\/b>$/.exec(html);
    return bold ? `<b>${one(bold[1])}</b>` : one(html);
  };
  return list.map((block) => {
    const out = { ...block };
    for (const key of TEXT_FIELDS) if (typeof out[key] === "string" && out[key]) out[key] = field(out[key]);
    if (Array.isArray(out.rows)) out.rows = out.rows.map((row) => row.map((cell) => (cell ? field(cell) : cell)));
    return out;
  });
}

const EN = SLASH_STRINGS.en;
const entries = [];
let category = "";
const cat = (id) => { category = id; };
/** An entry: its id names its title ("<id>") and description ("<id>.desc") in the word table. */
const entry = (id, fields) => entries.push({ id, cat: category, title: EN[id], desc: EN[`${id}.desc`], category: EN[`cat.${category}`], keywords: "", ...fields });
/** A block-type entry. */
const block = (id, kind, icon, keywords = "", extra = {}) => entry(id, { kind, icon, keywords, ...extra });
/**
 * A "_blocks" entry with its fixed (or computed) list. `build({ word, date })` gives the blocks;
 * without words they are the English ones, with today's date in US form.
 */
const blocks = (id, icon, list, keywords = "") => {
  const make = typeof list === "function" ? list : () => list;
  entry(id, { kind: "_blocks", icon, keywords, build: ({ word = (text) => text, date = usDate(new Date()) } = {}) => fillTemplate(make(), word, date) });
};
const code = (id, lang, icon = "⌨") => blocks(id, icon, () => [{ type: "code", lang, text: lang === "json" ? "{}" : "" }], `code snippet ${lang}`);
const productivity = (id, tab, icon) => entry(id, { kind: "_productivity", tab, icon, keywords: "suite productivity" });

cat("text");
block("text", "p", "¶", "paragraph plain");
block("heading1", "h1", "H1", "title h1 #");
block("heading2", "h2", "H2", "subtitle h2 ##");
block("heading3", "h3", "H3", "h3 ###");
block("quote", "quote", "❝", "citation blockquote");
block("callout", "callout", "💡", "note info box");
block("code", "code", "⌨", "snippet program");
code("javascriptCode", "js");
code("typescriptCode", "ts");
code("pythonCode", "python");
code("htmlCode", "html");
code("cssCode", "css");
code("sqlCode", "sql");
code("bashCode", "bash");
code("jsonCode", "json");
code("markdownCode", "markdown");
block("equation", "math", "∑", "math latex formula");

cat("lists");
block("bulletedList", "bullet", "•", "ul list bullets");
block("numberedList", "numbered", "1.", "ol list numbers");
block("todo", "todo", "☑", "task checkbox check");
block("table", "table", "▦", "grid spreadsheet rows columns");
block("toggle", "toggle", "▸", "collapse details");
block("columns2", "cols", "◫", "columns layout");
block("divider", "divider", "—", "separator hr rule");

cat("productivity");
productivity("productivitySuiteHub", "hub", "🧰");
productivity("collaborationReview", "review", "👥");
productivity("spreadsheetWorkbook", "sheets", "📊");
productivity("calendarEvent", "calendar", "📅");
productivity("assignedTask", "tasks", "📌");
productivity("groupsAndRoles", "teams", "🧑‍🤝‍🧑");
productivity("noCodeAutomation", "automation", "⚙");
productivity("audioVideoHuddle", "huddle", "🎧");

cat("quickSections");
blocks("pageOutline", "🗂", () => [B("h1", "Untitled"), B("callout", "Summary: "), B("h2", "Context"), B("p"), B("h2", "Next steps"), todo()], "outline structure");
blocks("meetingNotes", "📝", () => [B("h1", "Meeting notes"), tableRows(["Field", "Value"], [["Date", "{date}"], ["Attendees", ""], ["Goal", ""]]), B("h2", "Notes"), B("bullet"), B("h2", "Actions"), todo()], "meeting minutes");
blocks("projectPlan", "🚀", section("Project plan", B("callout", "Goal: "), table(["Milestone", "Owner", "Date", "Status"], 2), B("h3", "Tasks"), todo()), "project");
blocks("decisionRecord", "⚖", section("Decision record", B("h3", "Context"), B("p"), B("h3", "Options"), B("bullet"), B("h3", "Decision"), B("p"), B("h3", "Consequences"), B("bullet")), "adr decision");
blocks("researchNote", "🔬", section("Research note", B("callout", "Question: "), B("h3", "Sources"), B("bullet"), B("h3", "Findings"), B("bullet")), "research");
blocks("dailyJournal", "📔", () => [B("h2", "Journal {date}"), B("h3", "Grateful for"), B("bullet"), B("h3", "Today"), todo(), B("h3", "Notes"), B("p")], "diary journal");
blocks("weeklyReview", "🗓", section("Weekly review", B("h3", "Wins"), B("bullet"), B("h3", "Lessons"), B("bullet"), B("h3", "Next week"), todo()), "review week");
blocks("lectureNotes", "🎓", section("Lecture notes", tableRows(["Field", "Value"], [["Course", ""], ["Date", ""]]), B("h3", "Key ideas"), B("bullet"), B("h3", "Questions"), B("bullet")), "class course");
blocks("bugReport", "🐞", section("Bug report", B("h3", "Steps to reproduce"), B("numbered"), B("h3", "Expected"), B("p"), B("h3", "Actual"), B("p")), "issue defect");
blocks("incidentPostmortem", "🚨", section("Incident postmortem", table(["Time", "Event"], 2), B("h3", "Root cause"), B("p"), B("h3", "Actions"), todo()), "incident outage");

cat("tables");
blocks("roadmapTable", "🛣", section("Roadmap", table(["Item", "Owner", "Quarter", "Status"], 2)), "roadmap table");
blocks("decisionMatrix", "🧮", section("Decision matrix", table(["Option", "Cost", "Impact", "Effort", "Score"], 2)), "matrix table");
blocks("riskRegister", "⚠", section("Risk register", table(["Risk", "Likelihood", "Impact", "Mitigation", "Owner"], 2)), "risk table");
blocks("contentCalendar", "🗓", section("Content calendar", table(["Date", "Channel", "Topic", "Status"], 2)), "content table");
blocks("expenseTracker", "💶", () => [B("h2", "Expense tracker"), { ...table(["Date", "Item", "Category", "Amount"], 2), colTypes: ["date", "text", "text", "number"] }], "expenses money table");
blocks("crmTable", "🤝", section("CRM", table(["Name", "Company", "Stage", "Next step"], 2)), "crm contacts table");
blocks("habitTracker", "✅", () => [B("h2", "Habit tracker"), table(["Habit", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"], 1)], "habits table");
blocks("readingList", "📚", section("Reading list", { ...table(["Title", "Author", "Read"], 2), colTypes: ["text", "text", "check"] }), "books table");

cat("components");
blocks("faqToggles", "❓", () => [B("h2", "FAQ"), { type: "toggle", text: "Question", body: "", open: true }, { type: "toggle", text: "Question", body: "", open: true }], "faq toggle");
blocks("prosCons", "±", () => [B("h2", "Pros / cons"), { type: "cols", a: "<b>Pros</b>", b: "<b>Cons</b>" }], "pros cons");
blocks("checklistSection", "☑", () => [B("h2", "Checklist"), todo(), todo(), todo()], "checklist todo");
blocks("timeline", "⏱", section("Timeline", table(["Date", "Event"], 3)), "timeline");
blocks("tipCallout", "💡", () => [B("callout", "Tip: ")], "tip");
blocks("warningCallout", "⚠", () => [B("callout", "Warning: ")], "warning");
blocks("definitionTable", "📖", section("Definitions", table(["Term", "Definition"], 2)), "glossary");

cat("technical");
blocks("apiEndpointDoc", "🔌", section("API endpoint", tableRows(["Field", "Value"], [["Method", "GET"], ["Path", "/"], ["Auth", ""]]), B("h3", "Request"), { type: "code", lang: "json", text: "{}" }, B("h3", "Response"), { type: "code", lang: "json", text: "{}" }), "api rest");
blocks("sqlQuery", "🗄", section("SQL query", { type: "code", lang: "sql", text: "" }, B("p")), "sql database");
blocks("jsonBlock", "{}", () => [{ type: "code", lang: "json", text: "{}" }], "json");
blocks("dataModel", "🧬", section("Data model", table(["Field", "Type", "Description"], 2)), "schema entity");
blocks("architectureNote", "🏛", section("Architecture", B("h3", "Components"), B("bullet"), B("h3", "Decisions"), B("bullet")), "architecture");
blocks("changelogNotes", "📜", section("Changelog", B("h3", "Added"), B("bullet"), B("h3", "Changed"), B("bullet"), B("h3", "Fixed"), B("bullet")), "changelog release");

cat("ai");
blocks("promptBrief", "🤖", section("Prompt brief", tableRows(["Field", "Value"], [["Goal", ""], ["Context", ""], ["Format", ""]])), "prompt ai");
blocks("brainstormGrid", "🧠", section("Brainstorm", table(["Theme", "Idea", "Votes"], 3)), "ideas brainstorm");
blocks("summarizePrompt", "📄", () => [B("callout", "Summarize the following in five bullet points:"), B("p")], "summary summarise");

cat("planning");
blocks("okrSet", "🎯", section("OKR", B("h3", "Objective"), B("p"), { ...table(["Key result", "Target", "Current"], 3), colTypes: ["text", "number", "number"] }), "okr objectives");
blocks("sprintPlan", "🏃", section("Sprint plan", B("callout", "Sprint goal: "), table(["Story", "Points", "Owner", "Status"], 3)), "sprint agile");
blocks("sprintRetro", "🔁", section("Sprint retro", { type: "cols", a: "<b>Went well</b>", b: "<b>To improve</b>" }, B("h3", "Actions"), todo()), "retrospective");
blocks("kanbanTable", "📋", section("Kanban", table(["To do", "Doing", "Done"], 3)), "kanban board");

cat("product");
blocks("productRequirements", "📐", section("Product requirements", B("h3", "Problem"), B("p"), B("h3", "Goals"), B("bullet"), table(["Requirement", "Priority", "Notes"], 2)), "prd requirements");
blocks("userStoryMap", "🗺", section("User story map", table(["Activity", "Story", "Release"], 3)), "stories");
blocks("launchChecklist", "🚀", section("Launch checklist", todo("Docs ready"), todo("Announcement"), todo("Monitoring")), "launch release");
blocks("experimentPlan", "🧪", section("Experiment plan", tableRows(["Field", "Value"], [["Hypothesis", ""], ["Metric", ""], ["Duration", ""]])), "experiment");
blocks("abTestPlan", "🅰", section("A/B test plan", table(["Variant", "Description", "Conversion"], 2)), "ab test");
blocks("metricsDashboard", "📈", section("Metrics", { ...table(["Metric", "Target", "Current"], 3), colTypes: ["text", "number", "number"] }), "kpi metrics");

cat("research");
blocks("customerInterview", "🎤", section("Customer interview", tableRows(["Field", "Value"], [["Customer", ""], ["Date", ""]]), B("h3", "Questions"), B("numbered"), B("h3", "Notes"), B("bullet")), "interview");
blocks("userPersona", "🧑", section("User persona", tableRows(["Field", "Value"], [["Name", ""], ["Role", ""], ["Goals", ""], ["Pains", ""]])), "persona");
blocks("journeyMap", "🧭", section("Journey map", table(["Stage", "Action", "Feeling", "Opportunity"], 3)), "journey");
blocks("surveyPlan", "🗳", section("Survey plan", B("callout", "Audience: "), B("numbered")), "survey");

cat("business");
blocks("competitorAnalysis", "🏁", section("Competitor analysis", table(["Competitor", "Strengths", "Weaknesses", "Price"], 3)), "competition");
blocks("swotAnalysis", "🧩", section("SWOT", table(["Strengths", "Weaknesses", "Opportunities", "Threats"], 2)), "swot");
blocks("businessModelCanvas", "🧱", section("Business model canvas", tableRows(["Block", "Notes"], [["Partners", ""], ["Activities", ""], ["Value", ""], ["Customers", ""], ["Channels", ""], ["Costs", ""], ["Revenue", ""]])), "canvas");
blocks("pricingStudy", "🏷", section("Pricing study", { ...table(["Plan", "Price", "Features"], 3), colTypes: ["text", "number", "text"] }), "pricing");
blocks("salesCallNotes", "📞", section("Sales call", tableRows(["Field", "Value"], [["Prospect", ""], ["Date", ""]]), B("h3", "Needs"), B("bullet"), B("h3", "Next steps"), todo()), "sales call");
blocks("proposalOutline", "📑", section("Proposal", B("h3", "Summary"), B("p"), B("h3", "Scope"), B("bullet"), B("h3", "Price"), B("p")), "proposal");

cat("operations");
blocks("contractReview", "📃", section("Contract review", table(["Clause", "Risk", "Action"], 3)), "contract legal");
blocks("invoiceTracker", "🧾", section("Invoices", { ...table(["Invoice", "Client", "Amount", "Paid"], 2), colTypes: ["text", "text", "number", "check"] }), "invoice billing");
blocks("hiringScorecard", "🧑‍💼", section("Hiring scorecard", table(["Candidate", "Skills", "Culture", "Score"], 2)), "hiring recruit");
blocks("onboardingPlan", "👋", section("Onboarding plan", B("h3", "Week 1"), todo(), B("h3", "Week 2"), todo()), "onboarding");
blocks("processSop", "🔧", section("Procedure", B("callout", "Purpose: "), B("numbered")), "sop procedure");
blocks("runbook", "🛠", section("Runbook", B("h3", "Symptoms"), B("bullet"), B("h3", "Steps"), B("numbered"), { type: "code", lang: "bash", text: "" }), "ops runbook");

cat("writing");
blocks("articleDraft", "✍", () => [B("h1", "Title"), B("callout", "Angle: "), B("h2", "Outline"), B("bullet"), B("h2", "Draft"), B("p")], "article blog");
blocks("newsletterIssue", "📰", section("Newsletter", B("p"), B("h3", "Stories"), B("bullet"), B("h3", "Links"), B("bullet")), "newsletter");
blocks("pressRelease", "📣", () => [B("h1", "Headline"), B("p", "City, date - "), B("h3", "About"), B("p"), B("h3", "Contact"), B("p")], "press");
blocks("creativeBrief", "🎨", section("Creative brief", tableRows(["Field", "Value"], [["Objective", ""], ["Audience", ""], ["Message", ""], ["Deadline", ""]])), "brief creative");

cat("learning");
blocks("studyPlan", "📚", section("Study plan", table(["Week", "Topic", "Done"], 3)), "study");
blocks("examPrep", "📝", section("Exam prep", table(["Topic", "Confidence", "Revised"], 3), todo()), "exam revision");
blocks("bookSummary", "📕", section("Book summary", tableRows(["Field", "Value"], [["Title", ""], ["Author", ""]]), B("h3", "Key ideas"), B("bullet"), B("quote")), "book");

cat("personal");
blocks("recipeCard", "🍳", section("Recipe", B("h3", "Ingredients"), B("bullet"), B("h3", "Steps"), B("numbered")), "recipe cooking");
blocks("travelItinerary", "✈", section("Itinerary", table(["Day", "Place", "Booking"], 3)), "travel trip");
blocks("packingList", "🧳", section("Packing list", todo(), todo(), todo()), "packing");
blocks("healthLog", "❤", section("Health log", table(["Date", "Sleep", "Mood", "Notes"], 2)), "health");
blocks("workoutPlan", "🏋", section("Workout plan", { ...table(["Exercise", "Sets", "Reps"], 3), colTypes: ["text", "number", "number"] }), "workout fitness");
blocks("maintenanceLog", "🔩", section("Maintenance log", table(["Date", "Item", "Work", "Cost"], 2)), "maintenance");

cat("admin");
blocks("assetInventory", "🏷", section("Asset inventory", table(["Asset", "Owner", "Location", "Value"], 3)), "inventory");
blocks("documentChecklist", "🗃", section("Documents", todo(), todo(), todo()), "documents");
blocks("subscriptionAudit", "💳", section("Subscriptions", { ...table(["Service", "Monthly cost", "Keep"], 3), colTypes: ["text", "number", "check"] }), "subscriptions");

cat("security");
blocks("privacyChecklist", "🔏", section("Privacy checklist", todo("Personal data listed"), todo("Retention set"), todo("Access reviewed")), "privacy gdpr");
blocks("securityChecklist", "🛡", section("Security checklist", todo("Two-factor enabled"), todo("Backups tested"), todo("Updates applied")), "security");

cat("media");
block("image", "image", "🖼", "picture photo", { media: "image/*" });
block("gallery", "gallery", "🖼", "images photos", { media: "image/*", multiple: true });
block("video", "video", "🎬", "youtube vimeo", { ask: "pasteUrl" });
block("audio", "audio", "🎵", "sound music", { media: "audio/*" });
block("embed", "embed", "🌐", "iframe web", { ask: "pasteUrl" });
block("file", "file", "📎", "attachment", { media: "*" });
block("pdf", "pdf", "📕", "document", { media: ".pdf" });
block("model3d", "model3d", "🧊", "stl obj gltf glb", { media: ".stl,.obj,.gltf,.glb" });
block("webCapture", "bookmark", "🔖", "bookmark link capture", { ask: "pasteSiteUrl" });

cat("tools");
block("drawing", "draw", "✏", "sketch canvas");
block("mindMap", "mindmap", "🧠", "mindmap tree ideas");
block("goal", "goal", "🎯", "counter target");
block("progress", "progress", "▰", "percent bar");
entry("template", { kind: "_template", icon: "📄", keywords: "templates" });
entry("uuid", { kind: "_uuid", icon: "#", keywords: "id guid random" });

cat("private");
block("password", "secret", "🔑", "secret password");
block("credentials", "cred", "🔐", "login credentials account");
block("syncedBlock", "sync", "🔄", "sync shared reuse");
block("hiddenSpoiler", "spoiler", "🙈", "spoiler hidden");
entry("askAi", { kind: "ia", icon: "✨", keywords: "ai assistant write generate" });

export const SLASH_ENTRIES = entries;

const FILE_META = new Set(["image", "gallery", "audio", "file", "pdf", "model3d"]);
const URL_META = new Set(["video", "embed", "webCapture"]);
const INTERACTIVE_META = new Set(["table", "toggle", "columns2", "progress", "goal", "drawing", "mindMap", "password", "credentials", "syncedBlock", "hiddenSpoiler", "equation", "code"]);

/** The meta label of an entry, through the string table `s`. */
export function entryMeta(entry, s) {
  if (entry.kind === "_blocks") return s("nBlocks", { n: entry.build().length });
  if (FILE_META.has(entry.id)) return s("metaFile");
  if (URL_META.has(entry.id)) return s("metaUrl");
  if (INTERACTIVE_META.has(entry.id)) return s("metaInteractive");
  return s("metaBlock");
}

/**
 * The catalogue in a language: `s` looks up the menu's words, `word` a template's (English text →
 * escaped page text), `date()` is today as that language writes it. The English title joins the
 * keywords, so a filter typed in English still finds the entry.
 */
export function localizeSlash(list, { s, word, date }) {
  return list.map((e) => ({
    ...e,
    title: s(e.id),
    desc: s(`${e.id}.desc`),
    category: s(`cat.${e.cat}`),
    keywords: [e.keywords, e.title].filter(Boolean).join(" "),
    ...(e.build ? { build: () => e.build({ word, date: date() }) } : {}),
  }));
}

/** A template word in `lang`, escaped for block HTML; an unknown text is kept as it is. */
export function templateWord(lang, escape) {
  const column = TEMPLATE_STRINGS[lang] || {};
  return (text) => (Object.hasOwn(column, text) ? escape(column[text]) : text);
}

const dateFormats = new Map();
/** Today as the language writes a short date; English keeps the US form. */
export function shortDate(lang, d = new Date()) {
  if (lang === "en") return usDate(d);
  try {
    if (!dateFormats.has(lang)) dateFormats.set(lang, new Intl.DateTimeFormat(lang, { year: "numeric", month: "2-digit", day: "2-digit" }));
    return dateFormats.get(lang).format(d);
  } catch {
    return usDate(d);
  }
}

// Block types are named like the catalogue entry that inserts them.
const TYPE_ENTRY = {
  p: "text", h1: "heading1", h2: "heading2", h3: "heading3", quote: "quote", callout: "callout", bullet: "bulletedList",
  numbered: "numberedList", todo: "todo", code: "code", math: "equation", divider: "divider", image: "image", gallery: "gallery",
  video: "video", audio: "audio", file: "file", pdf: "pdf", model3d: "model3d", embed: "embed", bookmark: "webCapture",
  table: "table", cols: "columns2", toggle: "toggle", spoiler: "hiddenSpoiler", progress: "progress", goal: "goal",
  draw: "drawing", mindmap: "mindMap", sync: "syncedBlock", secret: "password", cred: "credentials",
};

/** The name of a block type through the menu's table `s` (the type itself when it has none). */
export function typeLabel(type, s) {
  if (TYPE_ENTRY[type]) return s(TYPE_ENTRY[type]);
  return Object.hasOwn(SLASH_STRINGS.en, `type.${type}`) ? s(`type.${type}`) : String(type);
}

/** Score of a matching entry under a filter (lower is better). */
export function entryScore(entry, q) {
  const title = entry.title.toLowerCase();
  if (title === q) return 0;
  if (title.startsWith(q)) return 1;
  if (title.includes(q)) return 2;
  if (String(entry.keywords || "").toLowerCase().split(/\s+/).some((k) => k && k.startsWith(q))) return 3;
  if (entry.category.toLowerCase().includes(q)) return 4;
  return 5;
}

/** Entries matching a block's slash text ("/tab" → "tab"), best first; catalogue order without a filter. */
export function filterSlash(text, list = SLASH_ENTRIES) {
  const q = String(text ?? "").replace(/^\//, "").toLowerCase().trim();
  const offered = list.filter((e) => !isAbsentSlashEntry(e));
  if (!q) return offered;
  const hay = (e) => [e.title, e.kind, e.category, e.keywords, e.desc].join(" ").toLowerCase();
  return offered
    .filter((e) => hay(e).includes(q))
    .map((e) => ({ e, score: entryScore(e, q) }))
    .sort((a, b) => a.score - b.score || a.e.title.localeCompare(b.e.title))
    .map((x) => x.e);
}

/** Matches grouped by category, groups in order of first appearance. */
export function groupByCategory(list) {
  const groups = new Map();
  for (const e of list) {
    if (!groups.has(e.category)) groups.set(e.category, []);
    groups.get(e.category).push(e);
  }
  return [...groups].map(([name, items]) => ({ name, items }));
}
