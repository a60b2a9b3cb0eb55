// The slash menu's catalogue (data) and its filtering and scoring.
import { emptyTable } from "./table-ops.js";
import { isAbsentSlashEntry } from "../shell/absent-features.js";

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

const entries = [];
let category = "";
const cat = (name) => { category = name; };
/** A block-type entry. */
const block = (title, kind, desc, icon, keywords = "", extra = {}) => entries.push({ category, title, kind, desc, icon, keywords, ...extra });
/** A "_blocks" entry with its fixed (or computed) list. */
const blocks = (title, desc, icon, build, keywords = "") => entries.push({ category, title, kind: "_blocks", desc, icon, keywords, build: typeof build === "function" ? build : () => build });
const code = (title, lang, icon = "⌨") => blocks(title, `A ${title.replace(/ code$/, "")} code block`, icon, () => [{ type: "code", lang, text: lang === "json" ? "{}" : "" }], `code snippet ${lang}`);
const productivity = (title, tab, desc, icon) => entries.push({ category, title, kind: "_productivity", tab, desc, icon, keywords: "suite productivity" });

cat("Text");
block("Text", "p", "Plain paragraph", "¶", "paragraph plain");
block("Heading 1", "h1", "Large section heading", "H1", "title h1 #");
block("Heading 2", "h2", "Medium section heading", "H2", "subtitle h2 ##");
block("Heading 3", "h3", "Small section heading", "H3", "h3 ###");
block("Quote", "quote", "Quotation with an author", "❝", "citation blockquote");
block("Callout", "callout", "Highlighted note", "💡", "note info box");
block("Code", "code", "Code with a language", "⌨", "snippet program");
code("JavaScript code", "js");
code("TypeScript code", "ts");
code("Python code", "python");
code("HTML code", "html");
code("CSS code", "css");
code("SQL code", "sql");
code("Bash code", "bash");
code("JSON code", "json");
code("Markdown code", "markdown");
block("Equation", "math", "LaTeX formula", "∑", "math latex formula");

cat("Lists & structure");
block("Bulleted list", "bullet", "Simple list", "•", "ul list bullets");
block("Numbered list", "numbered", "Ordered list", "1.", "ol list numbers");
block("To-do", "todo", "Checkbox item with a due date", "☑", "task checkbox check");
block("Table", "table", "Table with typed columns", "▦", "grid spreadsheet rows columns");
block("Toggle", "toggle", "Collapsible content", "▸", "collapse details");
block("2 columns", "cols", "Two side-by-side columns", "◫", "columns layout");
block("Divider", "divider", "Horizontal line", "—", "separator hr rule");

cat("Productivity");
productivity("Productivity Suite hub", "hub", "Open the productivity suite", "🧰");
productivity("Collaboration review", "review", "Review with collaborators", "👥");
productivity("Spreadsheet workbook", "sheets", "Spreadsheet workbook", "📊");
productivity("Calendar event", "calendar", "Plan an event", "📅");
productivity("Assigned task", "tasks", "Assign a task", "📌");
productivity("Groups and roles", "teams", "Teams and roles", "🧑‍🤝‍🧑");
productivity("No-code automation", "automation", "Automate a workflow", "⚙");
productivity("Audio/video huddle", "huddle", "Start a huddle", "🎧");

cat("Quick sections");
blocks("Page outline", "Title, summary, context and next steps", "🗂", () => [B("h1", "Untitled"), B("callout", "Summary: "), B("h2", "Context"), B("p"), B("h2", "Next steps"), todo()], "outline structure");
blocks("Meeting notes", "Date, attendees, goal, notes and actions", "📝", () => [B("h1", "Meeting notes"), tableRows(["Field", "Value"], [["Date", usDate(new Date())], ["Attendees", ""], ["Goal", ""]]), B("h2", "Notes"), B("bullet"), B("h2", "Actions"), todo()], "meeting minutes");
blocks("Project plan", "Goal, milestones and tasks", "🚀", section("Project plan", B("callout", "Goal: "), table(["Milestone", "Owner", "Date", "Status"], 2), B("h3", "Tasks"), todo()), "project");
blocks("Decision record", "Context, options, decision", "⚖", section("Decision record", B("h3", "Context"), B("p"), B("h3", "Options"), B("bullet"), B("h3", "Decision"), B("p"), B("h3", "Consequences"), B("bullet")), "adr decision");
blocks("Research note", "Question, sources, findings", "🔬", section("Research note", B("callout", "Question: "), B("h3", "Sources"), B("bullet"), B("h3", "Findings"), B("bullet")), "research");
blocks("Daily journal", "Today's entry", "📔", () => [B("h2", `Journal ${usDate(new Date())}`), B("h3", "Grateful for"), B("bullet"), B("h3", "Today"), todo(), B("h3", "Notes"), B("p")], "diary journal");
blocks("Weekly review", "Wins, lessons and next week", "🗓", section("Weekly review", B("h3", "Wins"), B("bullet"), B("h3", "Lessons"), B("bullet"), B("h3", "Next week"), todo()), "review week");
blocks("Lecture notes", "Course, key ideas and questions", "🎓", section("Lecture notes", tableRows(["Field", "Value"], [["Course", ""], ["Date", ""]]), B("h3", "Key ideas"), B("bullet"), B("h3", "Questions"), B("bullet")), "class course");
blocks("Bug report", "Steps, expected and actual", "🐞", section("Bug report", B("h3", "Steps to reproduce"), B("numbered"), B("h3", "Expected"), B("p"), B("h3", "Actual"), B("p")), "issue defect");
blocks("Incident postmortem", "Timeline, cause and actions", "🚨", section("Incident postmortem", table(["Time", "Event"], 2), B("h3", "Root cause"), B("p"), B("h3", "Actions"), todo()), "incident outage");

cat("Tables & trackers");
blocks("Roadmap table", "Items by quarter", "🛣", section("Roadmap", table(["Item", "Owner", "Quarter", "Status"], 2)), "roadmap table");
blocks("Decision matrix", "Options against criteria", "🧮", section("Decision matrix", table(["Option", "Cost", "Impact", "Effort", "Score"], 2)), "matrix table");
blocks("Risk register", "Risks, likelihood and mitigation", "⚠", section("Risk register", table(["Risk", "Likelihood", "Impact", "Mitigation", "Owner"], 2)), "risk table");
blocks("Content calendar", "Posts by date and channel", "🗓", section("Content calendar", table(["Date", "Channel", "Topic", "Status"], 2)), "content table");
blocks("Expense tracker", "Expenses with totals", "💶", () => [B("h2", "Expense tracker"), { ...table(["Date", "Item", "Category", "Amount"], 2), colTypes: ["date", "text", "text", "number"] }], "expenses money table");
blocks("CRM table", "Contacts and deals", "🤝", section("CRM", table(["Name", "Company", "Stage", "Next step"], 2)), "crm contacts table");
blocks("Habit tracker", "Habits over the week", "✅", () => [B("h2", "Habit tracker"), table(["Habit", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"], 1)], "habits table");
blocks("Reading list", "Books and articles", "📚", section("Reading list", { ...table(["Title", "Author", "Read"], 2), colTypes: ["text", "text", "check"] }), "books table");

cat("Components");
blocks("FAQ toggles", "Questions and answers", "❓", () => [B("h2", "FAQ"), { type: "toggle", text: "Question", body: "", open: true }, { type: "toggle", text: "Question", body: "", open: true }], "faq toggle");
blocks("Pros / cons", "Two columns of pros and cons", "±", () => [B("h2", "Pros / cons"), { type: "cols", a: "<b>Pros</b>", b: "<b>Cons</b>" }], "pros cons");
blocks("Checklist section", "A heading and to-dos", "☑", () => [B("h2", "Checklist"), todo(), todo(), todo()], "checklist todo");
blocks("Timeline", "Dates and events", "⏱", section("Timeline", table(["Date", "Event"], 3)), "timeline");
blocks("Tip callout", "A tip", "💡", () => [B("callout", "Tip: ")], "tip");
blocks("Warning callout", "A warning", "⚠", () => [B("callout", "Warning: ")], "warning");
blocks("Definition table", "Terms and definitions", "📖", section("Definitions", table(["Term", "Definition"], 2)), "glossary");

cat("Technical");
blocks("API endpoint doc", "Method, path, request and response", "🔌", section("API endpoint", tableRows(["Field", "Value"], [["Method", "GET"], ["Path", "/"], ["Auth", ""]]), B("h3", "Request"), { type: "code", lang: "json", text: "{}" }, B("h3", "Response"), { type: "code", lang: "json", text: "{}" }), "api rest");
blocks("SQL query", "A query and its notes", "🗄", section("SQL query", { type: "code", lang: "sql", text: "" }, B("p")), "sql database");
blocks("JSON block", "A JSON sample", "{}", () => [{ type: "code", lang: "json", text: "{}" }], "json");
blocks("Data model", "Entities and fields", "🧬", section("Data model", table(["Field", "Type", "Description"], 2)), "schema entity");
blocks("Architecture note", "Components and decisions", "🏛", section("Architecture", B("h3", "Components"), B("bullet"), B("h3", "Decisions"), B("bullet")), "architecture");
blocks("Changelog notes", "Added, changed, fixed", "📜", section("Changelog", B("h3", "Added"), B("bullet"), B("h3", "Changed"), B("bullet"), B("h3", "Fixed"), B("bullet")), "changelog release");

cat("AI");
blocks("Prompt brief", "Goal, context and format", "🤖", section("Prompt brief", tableRows(["Field", "Value"], [["Goal", ""], ["Context", ""], ["Format", ""]])), "prompt ai");
blocks("Brainstorm grid", "Ideas by theme", "🧠", section("Brainstorm", table(["Theme", "Idea", "Votes"], 3)), "ideas brainstorm");
blocks("Summarize prompt", "Ask for a summary", "📄", () => [B("callout", "Summarize the following in five bullet points:"), B("p")], "summary summarise");

cat("Planning");
blocks("OKR set", "Objective and key results", "🎯", section("OKR", B("h3", "Objective"), B("p"), { ...table(["Key result", "Target", "Current"], 3), colTypes: ["text", "number", "number"] }), "okr objectives");
blocks("Sprint plan", "Sprint goal and backlog", "🏃", section("Sprint plan", B("callout", "Sprint goal: "), table(["Story", "Points", "Owner", "Status"], 3)), "sprint agile");
blocks("Sprint retro", "What went well and what to change", "🔁", section("Sprint retro", { type: "cols", a: "<b>Went well</b>", b: "<b>To improve</b>" }, B("h3", "Actions"), todo()), "retrospective");
blocks("Kanban table", "To do, doing, done", "📋", section("Kanban", table(["To do", "Doing", "Done"], 3)), "kanban board");

cat("Product");
blocks("Product requirements", "Problem, goals and requirements", "📐", section("Product requirements", B("h3", "Problem"), B("p"), B("h3", "Goals"), B("bullet"), table(["Requirement", "Priority", "Notes"], 2)), "prd requirements");
blocks("User story map", "Activities and stories", "🗺", section("User story map", table(["Activity", "Story", "Release"], 3)), "stories");
blocks("Launch checklist", "Before launch", "🚀", section("Launch checklist", todo("Docs ready"), todo("Announcement"), todo("Monitoring")), "launch release");
blocks("Experiment plan", "Hypothesis and measures", "🧪", section("Experiment plan", tableRows(["Field", "Value"], [["Hypothesis", ""], ["Metric", ""], ["Duration", ""]])), "experiment");
blocks("A/B test plan", "Variants and results", "🅰", section("A/B test plan", table(["Variant", "Description", "Conversion"], 2)), "ab test");
blocks("Metrics dashboard", "Metrics and targets", "📈", section("Metrics", { ...table(["Metric", "Target", "Current"], 3), colTypes: ["text", "number", "number"] }), "kpi metrics");

cat("Research");
blocks("Customer interview", "Questions and notes", "🎤", section("Customer interview", tableRows(["Field", "Value"], [["Customer", ""], ["Date", ""]]), B("h3", "Questions"), B("numbered"), B("h3", "Notes"), B("bullet")), "interview");
blocks("User persona", "Who, goals and pains", "🧑", section("User persona", tableRows(["Field", "Value"], [["Name", ""], ["Role", ""], ["Goals", ""], ["Pains", ""]])), "persona");
blocks("Journey map", "Stages of the journey", "🧭", section("Journey map", table(["Stage", "Action", "Feeling", "Opportunity"], 3)), "journey");
blocks("Survey plan", "Audience and questions", "🗳", section("Survey plan", B("callout", "Audience: "), B("numbered")), "survey");

cat("Business");
blocks("Competitor analysis", "Competitors side by side", "🏁", section("Competitor analysis", table(["Competitor", "Strengths", "Weaknesses", "Price"], 3)), "competition");
blocks("SWOT analysis", "Strengths, weaknesses, opportunities, threats", "🧩", section("SWOT", table(["Strengths", "Weaknesses", "Opportunities", "Threats"], 2)), "swot");
blocks("Business model canvas", "Partners to revenue", "🧱", section("Business model canvas", tableRows(["Block", "Notes"], [["Partners", ""], ["Activities", ""], ["Value", ""], ["Customers", ""], ["Channels", ""], ["Costs", ""], ["Revenue", ""]])), "canvas");
blocks("Pricing study", "Plans and prices", "🏷", section("Pricing study", { ...table(["Plan", "Price", "Features"], 3), colTypes: ["text", "number", "text"] }), "pricing");
blocks("Sales call notes", "Prospect, needs and next steps", "📞", section("Sales call", tableRows(["Field", "Value"], [["Prospect", ""], ["Date", ""]]), B("h3", "Needs"), B("bullet"), B("h3", "Next steps"), todo()), "sales call");
blocks("Proposal outline", "Summary, scope and price", "📑", section("Proposal", B("h3", "Summary"), B("p"), B("h3", "Scope"), B("bullet"), B("h3", "Price"), B("p")), "proposal");

cat("Operations");
blocks("Contract review", "Clauses and risks", "📃", section("Contract review", table(["Clause", "Risk", "Action"], 3)), "contract legal");
blocks("Invoice tracker", "Invoices and payments", "🧾", section("Invoices", { ...table(["Invoice", "Client", "Amount", "Paid"], 2), colTypes: ["text", "text", "number", "check"] }), "invoice billing");
blocks("Hiring scorecard", "Candidates against criteria", "🧑‍💼", section("Hiring scorecard", table(["Candidate", "Skills", "Culture", "Score"], 2)), "hiring recruit");
blocks("Onboarding plan", "First days and weeks", "👋", section("Onboarding plan", B("h3", "Week 1"), todo(), B("h3", "Week 2"), todo()), "onboarding");
blocks("Process SOP", "Steps of a procedure", "🔧", section("Procedure", B("callout", "Purpose: "), B("numbered")), "sop procedure");
blocks("Runbook", "Symptoms and steps", "🛠", section("Runbook", B("h3", "Symptoms"), B("bullet"), B("h3", "Steps"), B("numbered"), { type: "code", lang: "bash", text: "" }), "ops runbook");

cat("Writing");
blocks("Article draft", "Title, outline and body", "✍", () => [B("h1", "Title"), B("callout", "Angle: "), B("h2", "Outline"), B("bullet"), B("h2", "Draft"), B("p")], "article blog");
blocks("Newsletter issue", "Intro, stories and links", "📰", section("Newsletter", B("p"), B("h3", "Stories"), B("bullet"), B("h3", "Links"), B("bullet")), "newsletter");
blocks("Press release", "Headline, body and contact", "📣", () => [B("h1", "Headline"), B("p", "City, date - "), B("h3", "About"), B("p"), B("h3", "Contact"), B("p")], "press");
blocks("Creative brief", "Objective, audience, message", "🎨", section("Creative brief", tableRows(["Field", "Value"], [["Objective", ""], ["Audience", ""], ["Message", ""], ["Deadline", ""]])), "brief creative");

cat("Learning");
blocks("Study plan", "Topics by week", "📚", section("Study plan", table(["Week", "Topic", "Done"], 3)), "study");
blocks("Exam prep", "Topics, confidence and revision", "📝", section("Exam prep", table(["Topic", "Confidence", "Revised"], 3), todo()), "exam revision");
blocks("Book summary", "Ideas and quotes", "📕", section("Book summary", tableRows(["Field", "Value"], [["Title", ""], ["Author", ""]]), B("h3", "Key ideas"), B("bullet"), B("quote")), "book");

cat("Personal");
blocks("Recipe card", "Ingredients and steps", "🍳", section("Recipe", B("h3", "Ingredients"), B("bullet"), B("h3", "Steps"), B("numbered")), "recipe cooking");
blocks("Travel itinerary", "Days, places and bookings", "✈", section("Itinerary", table(["Day", "Place", "Booking"], 3)), "travel trip");
blocks("Packing list", "Things to pack", "🧳", section("Packing list", todo(), todo(), todo()), "packing");
blocks("Health log", "Daily health notes", "❤", section("Health log", table(["Date", "Sleep", "Mood", "Notes"], 2)), "health");
blocks("Workout plan", "Exercises, sets and reps", "🏋", section("Workout plan", { ...table(["Exercise", "Sets", "Reps"], 3), colTypes: ["text", "number", "number"] }), "workout fitness");
blocks("Maintenance log", "Dates and work done", "🔩", section("Maintenance log", table(["Date", "Item", "Work", "Cost"], 2)), "maintenance");

cat("Admin");
blocks("Asset inventory", "Assets and owners", "🏷", section("Asset inventory", table(["Asset", "Owner", "Location", "Value"], 3)), "inventory");
blocks("Document checklist", "Documents to gather", "🗃", section("Documents", todo(), todo(), todo()), "documents");
blocks("Subscription audit", "Subscriptions and costs", "💳", section("Subscriptions", { ...table(["Service", "Monthly cost", "Keep"], 3), colTypes: ["text", "number", "check"] }), "subscriptions");

cat("Security");
blocks("Privacy checklist", "Privacy checks", "🔏", section("Privacy checklist", todo("Personal data listed"), todo("Retention set"), todo("Access reviewed")), "privacy gdpr");
blocks("Security checklist", "Security checks", "🛡", section("Security checklist", todo("Two-factor enabled"), todo("Backups tested"), todo("Updates applied")), "security");

cat("Media & files");
block("Image", "image", "Upload an image", "🖼", "picture photo", { media: "image/*" });
block("Gallery", "gallery", "Grid of images", "🖼", "images photos", { media: "image/*", multiple: true });
block("Video", "video", "YouTube, Vimeo or a video address", "🎬", "youtube vimeo", { ask: "pasteUrl" });
block("Audio", "audio", "Upload audio", "🎵", "sound music", { media: "audio/*" });
block("Embed", "embed", "Frame a web page", "🌐", "iframe web", { ask: "pasteUrl" });
block("File", "file", "Upload a file", "📎", "attachment", { media: "*" });
block("PDF", "pdf", "Upload a PDF", "📕", "document", { media: ".pdf" });
block("3D model", "model3d", "Upload a 3D model", "🧊", "stl obj gltf glb", { media: ".stl,.obj,.gltf,.glb" });
block("Web capture", "bookmark", "Card of a web page", "🔖", "bookmark link capture", { ask: "pasteSiteUrl" });

cat("Tools");
block("Drawing", "draw", "Drawing canvas", "✏", "sketch canvas");
block("Mind map", "mindmap", "Tree of ideas", "🧠", "mindmap tree ideas");
block("Goal", "goal", "Goal counter", "🎯", "counter target");
block("Progress", "progress", "Progress bar", "▰", "percent bar");
entries.push({ category, title: "Template", kind: "_template", desc: "Insert a template", icon: "📄", keywords: "templates" });
entries.push({ category, title: "UUID", kind: "_uuid", desc: "A new random identifier", icon: "#", keywords: "id guid random" });

cat("Private & advanced");
block("Password", "secret", "A masked password", "🔑", "secret password");
block("Credentials", "cred", "Site, user and password", "🔐", "login credentials account");
block("Synced block", "sync", "Same content wherever it is used", "🔄", "sync shared reuse");
block("Hidden (spoiler)", "spoiler", "Text revealed on demand", "🙈", "spoiler hidden");
entries.push({ category, title: "Ask AI", kind: "ia", desc: "Insert an AI answer", icon: "✨", keywords: "ai assistant write generate" });

export const SLASH_ENTRIES = entries;

const FILE_META = new Set(["Image", "Gallery", "Audio", "File", "PDF", "3D model"]);
const URL_META = new Set(["Video", "Embed", "Web capture"]);
const INTERACTIVE_META = new Set(["Table", "Toggle", "2 columns", "Progress", "Goal", "Drawing", "Mind map", "Password", "Credentials", "Synced block", "Hidden (spoiler)", "Equation", "Code"]);

/** The meta label of an entry, through the string table `s`. */
export function entryMeta(entry, s) {
  if (entry.kind === "_blocks") return s("nBlocks", { n: entry.build().length });
  if (FILE_META.has(entry.title)) return s("metaFile");
  if (URL_META.has(entry.title)) return s("metaUrl");
  if (INTERACTIVE_META.has(entry.title)) return s("metaInteractive");
  return s("metaBlock");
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
export function filterSlash(text, list = SLASH_ENTRIES.filter((e) => !isAbsentSlashEntry(e))) {
  const q = String(text ?? "").replace(/^\//, "").toLowerCase().trim();
  if (!q) return list.slice();
  const hay = (e) => [e.title, e.kind, e.category, e.keywords, e.desc].join(" ").toLowerCase();
  return list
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
