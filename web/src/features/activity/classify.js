// The local classifier: a weighted rule table over hosts and words, smart word rules, then a few
// patterns. Every answer is one of nine categories with a confidence between 0.2 and 1.

export const CATEGORIES = ["uncategorized", "Work", "Entertainment", "Communication", "Productivity", "Learning", "Shopping", "Utilities", "Inactive"];

/** Lower case, accents removed, every run of other characters one space, trimmed. */
export function categoryText(value) {
  if (value === undefined || value === null || typeof value === "object") return "";
  return String(value).toLowerCase().normalize("NFD").replace(/\p{M}/gu, "")
    .replace(/[^a-z0-9]+/g, " ").trim();
}

const ALIASES = {
  uncategorized: ["uncategorized", "unknown", "other", "none", "general", "activity"],
  Work: ["work", "development", "developer", "coding", "code", "business", "creative"],
  Entertainment: ["entertainment", "social", "games", "gaming", "media", "video", "music"],
  Communication: ["communication", "chat", "mail", "email", "meeting"],
  Productivity: ["productivity", "storage", "cloud", "search", "ai", "automation", "ai and automation"],
  Learning: ["learning", "education", "news", "research", "documentation"],
  Shopping: ["shopping", "commerce", "ecommerce"],
  Utilities: ["utilities", "utility", "finance", "travel", "food", "health", "public services", "government", "system"],
  Inactive: ["inactive", "idle"],
};
const ALIAS_OF = new Map(Object.entries(ALIASES).flatMap(([category, words]) => words.map((w) => [w, category])));

/** The category a text stands for, or null. Empty text is "uncategorized". */
export function canonicalCategory(value) {
  const text = categoryText(value);
  if (!text) return "uncategorized";
  const direct = CATEGORIES.find((c) => categoryText(c) === text);
  return direct || ALIAS_OF.get(text) || null;
}

const GENERIC = new Set(["", "uncategorized", "unknown", "other", "activity", "no category", "none", "non classe", "non classee", "general"]);

/** True for names that say "no category". */
export const isGenericCategory = (value) => GENERIC.has(categoryText(value));

export const RULES = [
  {
    category: "Entertainment",
    hosts: ["youtube.com", "youtu.be", "netflix.com", "spotify.com", "twitch.tv", "tiktok.com", "instagram.com", "facebook.com", "reddit.com",
      "primevideo.com", "disneyplus.com", "steampowered.com", "epicgames.com", "deezer.com", "soundcloud.com", "vimeo.com", "dailymotion.com", "crunchyroll.com"],
    terms: ["youtube", "netflix", "spotify", "steam", "epic games", "twitch", "tiktok", "instagram", "facebook", "reddit", "prime video", "disney", "vlc",
      "music", "song", "video", "movie", "series", "anime", "podcast", "shorts", "streaming", "trailer", "episode", "game", "gaming"],
  },
  {
    category: "Shopping",
    hosts: ["amazon.com", "amazon.fr", "ebay.com", "aliexpress.com", "etsy.com", "temu.com", "shein.com", "vinted.fr", "shopify.com", "walmart.com",
      "cdiscount.com", "fnac.com", "zalando.com", "leboncoin.fr", "bestbuy.com", "ikea.com"],
    terms: ["amazon", "ebay", "shopify", "aliexpress", "etsy", "temu", "shein", "vinted", "cart", "basket", "shop", "shopping", "checkout", "marketplace",
      "product", "store", "price", "order", "delivery", "coupon", "promo"],
  },
  {
    category: "Communication",
    hosts: ["mail.google.com", "outlook.live.com", "outlook.office.com", "discord.com", "slack.com", "teams.microsoft.com", "zoom.us", "web.whatsapp.com",
      "web.telegram.org", "messenger.com", "meet.google.com"],
    terms: ["gmail", "outlook", "mail", "email", "discord", "slack", "teams", "zoom", "skype", "whatsapp", "telegram", "messenger", "meet", "chat",
      "message", "inbox", "call", "meeting"],
  },
  {
    category: "Productivity",
    hosts: ["notion.so", "obsidian.md", "trello.com", "asana.com", "calendar.google.com", "todoist.com", "evernote.com", "docs.google.com", "sheets.google.com",
      "drive.google.com", "dropbox.com", "onedrive.live.com", "airtable.com", "monday.com", "miro.com", "clickup.com", "chatgpt.com", "chat.openai.com",
      "claude.ai", "gemini.google.com", "perplexity.ai", "copilot.microsoft.com", "zapier.com"],
    terms: ["notion", "obsidian", "trello", "asana", "calendar", "todoist", "evernote", "google docs", "google sheets", "drive", "dropbox", "onedrive",
      "workspace", "tasks", "planner", "notes", "kanban", "airtable", "monday", "document", "chatgpt", "openai", "claude", "gemini", "perplexity",
      "copilot", "automation", "prompt", "agent", "workflow", "zapier"],
  },
  {
    category: "Learning",
    hosts: ["wikipedia.org", "coursera.org", "udemy.com", "khanacademy.org", "duolingo.com", "edx.org", "arxiv.org", "scholar.google.com",
      "stackoverflow.com", "developer.mozilla.org", "w3schools.com", "openclassrooms.com", "britannica.com", "bbc.com", "lemonde.fr", "reuters.com",
      "nytimes.com", "medium.com"],
    terms: ["wikipedia", "coursera", "udemy", "khan", "duolingo", "school", "learn", "course", "tutorial", "paper", "research", "arxiv", "documentation",
      "lesson", "lecture", "exam", "study", "formation", "news", "journal", "article", "docs", "stackoverflow", "mdn"],
  },
  {
    category: "Work",
    hosts: ["github.com", "gitlab.com", "bitbucket.org", "atlassian.net", "linear.app", "figma.com", "canva.com", "office.com", "sharepoint.com",
      "salesforce.com", "hubspot.com", "vercel.com", "netlify.com", "npmjs.com", "hub.docker.com", "aws.amazon.com", "console.cloud.google.com",
      "portal.azure.com", "localhost", "127.0.0.1", "[::1]"],
    terms: ["vscode", "visual studio", "github", "gitlab", "jira", "linear", "figma", "canva", "office", "word", "excel", "powerpoint", "photoshop",
      "illustrator", "client", "project", "invoice", "roadmap", "crm", "dashboard", "business", "api", "sdk", "developer", "code", "repository",
      "pull request", "commit", "npm", "docker", "terminal", "localhost", "debug"],
  },
  {
    category: "Utilities",
    hosts: ["accounts.google.com", "login.microsoftonline.com", "paypal.com", "stripe.com", "revolut.com", "wise.com", "booking.com", "airbnb.com",
      "expedia.com", "sncf-connect.com", "maps.google.com", "openstreetmap.org", "ubereats.com", "deliveroo.com", "doctolib.fr", "impots.gouv.fr",
      "ameli.fr", "service-public.fr", "usa.gov", "gov.uk", "irs.gov", "weather.com", "1password.com", "gov"],
    terms: ["settings", "control panel", "explorer", "calculator", "terminal", "powershell", "cmd", "task manager", "windows security", "system",
      "preferences", "download", "installer", "driver", "antivirus", "password manager", "login", "account", "authentication", "bank", "payment", "tax",
      "booking", "hotel", "flight", "train", "maps", "restaurant", "recipe", "doctor", "health", "government", "administration"],
  },
].map((rule) => ({ ...rule, terms: rule.terms.map(categoryText) }));

export const SMART_RULES = [
  ["Communication", 0.48, "mail email inbox message chat call meeting conference contact forum community support helpdesk conversation reply notification"],
  ["Shopping", 0.47, "shop store cart checkout basket product price order delivery shipping deal coupon promo buy sell marketplace market"],
  ["Learning", 0.46, "article news guide docs documentation tutorial learn course academy school university research paper wiki knowledge manual reference training lesson"],
  ["Productivity", 0.45, "note notes calendar task todo planner document spreadsheet sheet slide board kanban workspace workflow automation assistant prompt drive file pdf editor draft"],
  ["Work", 0.45, "admin dashboard crm analytics invoice client project ticket repository code developer deploy server cloud database api issue bug prototype sales pipeline proposal contract quote estimate"],
  ["Utilities", 0.44, "login account settings password bank payment tax insurance health doctor travel booking maps route download converter tool utility government gouv gov service"],
  ["Entertainment", 0.43, "video music movie series stream watch play game gaming social feed reel short photo meme comic anime sport radio"],
].map(([category, confidence, words]) => ({ category, confidence, words: words.split(" ") }));

const FALLBACKS = [
  ["Learning", 0.48, (host, text) => host.endsWith(".edu") || /university|school|college|academy/.test(text)],
  ["Utilities", 0.48, (host, text) => host.endsWith(".gov") || /gouv|government|administration/.test(text)],
  ["Shopping", 0.45, (host, text) => /shop|store|pay|cart|checkout|pricing/.test(text)],
  ["Learning", 0.45, (host, text) => /docs|learn|wiki|course|tutorial/.test(text)],
  ["Communication", 0.45, (host, text) => /mail|chat|meet|message/.test(text)],
  ["Entertainment", 0.42, (host, text) => /video|music|game|play|stream/.test(text)],
];

const termScore = (term) => Math.min(12, 3 + Math.ceil(term.length / 3));

/** Whole-word test on a space-separated normal-form text. */
const hasWord = (words, word) => words.has(word);

function parseAddress(raw) {
  for (const key of ["fullUrl", "url", "href", "pageUrl"]) {
    const value = raw[key];
    if (typeof value !== "string" || !value.trim()) continue;
    try {
      return new URL(value.trim().slice(0, 2048));
    } catch {
      /* try the next one */
    }
  }
  return null;
}

/** The text the rules look into: name, titles, address parts, app and type, in normal form. */
export function haystackOf(name, raw) {
  const parts = [name, raw.title, raw.windowTitle, raw.pageTitle, raw.url, raw.fullUrl, raw.hostname, raw.app, raw.application, raw.process, raw.type]
    .map((v) => categoryText(typeof v === "string" ? v.replace(/\s+/g, " ").trim().slice(0, 260) : v));
  const url = parseAddress(raw);
  if (url) {
    parts.push(categoryText(url.hostname), categoryText(decodeSafe(url.pathname)));
    for (const value of url.searchParams.values()) parts.push(categoryText(value.slice(0, 260)));
  }
  return parts.filter(Boolean).join(" ");
}

function decodeSafe(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

/** The score of every rule for a host and a haystack, in table order. */
export function ruleScores(host, haystack) {
  const words = new Set(haystack.split(" "));
  return RULES.map((rule) => {
    let score = 0;
    if (host) {
      for (const h of rule.hosts) {
        if (host === h || host.endsWith(`.${h}`)) score += 30;
        else if (host.includes(h)) score += 14;
      }
    }
    for (const term of rule.terms) {
      const found = term.includes(" ") || term.length > 4 ? haystack.includes(term) : hasWord(words, term);
      if (found) score += termScore(term);
    }
    return { category: rule.category, score };
  });
}

/** (name, raw event) → { category, confidence, source }. */
export function classify(name, raw = {}) {
  const event = raw && typeof raw === "object" ? raw : {};
  const given = typeof event.category === "string" ? event.category : "";
  if (CATEGORIES.includes(given) && given !== "uncategorized" && event.categorySource !== "local_ai" && event.categorySource !== "category_migration") {
    return { category: given, confidence: 1, source: typeof event.categorySource === "string" && event.categorySource ? event.categorySource.slice(0, 60) : "manual" };
  }
  const haystack = haystackOf(name, event);
  if (haystack === "idle") return { category: "Inactive", confidence: 1, source: "local_ai" };
  const url = parseAddress(event);
  const host = String((typeof event.hostname === "string" && event.hostname.trim()) || url?.hostname || "").trim().toLowerCase().replace(/^www\./, "");

  let best = null;
  for (const entry of ruleScores(host, haystack)) if (entry.score > 0 && (!best || entry.score > best.score)) best = entry;
  if (best) return { category: best.category, confidence: Math.min(0.99, 0.5 + best.score / 80), source: "local_ai" };

  const migrated = canonicalCategory(given);
  if (given && migrated && migrated !== "uncategorized") return { category: migrated, confidence: 0.35, source: "category_migration" };

  const words = new Set(haystack.split(" "));
  for (const rule of SMART_RULES) {
    if (rule.words.some((w) => words.has(w))) return { category: rule.category, confidence: rule.confidence, source: "local_ai" };
  }

  const text = `${host} ${haystack}`;
  for (const [category, confidence, test] of FALLBACKS) {
    if (test(host, text)) return { category, confidence, source: "local_ai" };
  }

  const kind = categoryText(event.type || event.source);
  if (/app|desktop|window|process/.test(kind)) return { category: "Utilities", confidence: 0.3, source: "local_ai" };
  return { category: "uncategorized", confidence: 0.2, source: "local_ai" };
}
