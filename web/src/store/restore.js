// Copies pages kept on the vendor's service into the local store, then optionally purges them there.
import { sameOrigin } from "../bridge/rewrite.js";

const UPLOAD_PATH = /^\/(api\/)?uploads\//;

/** Same-origin upload addresses found in `url`, `cover` and `urls` fields at any depth. */
export function collectUploadRefs(value, origin, found = new Set()) {
  const consider = (candidate) => {
    if (typeof candidate !== "string" || !candidate) return;
    try {
      const u = new URL(candidate, origin);
      if (sameOrigin(u, new URL(origin)) && UPLOAD_PATH.test(u.pathname)) found.add(candidate);
    } catch {
      /* not an address */
    }
  };
  if (Array.isArray(value)) value.forEach((v) => collectUploadRefs(v, origin, found));
  else if (value && typeof value === "object") {
    for (const [key, v] of Object.entries(value)) {
      if (key === "url" || key === "cover") consider(v);
      else if (key === "urls" && Array.isArray(v)) v.forEach(consider);
      if (v && typeof v === "object") collectUploadRefs(v, origin, found);
    }
  }
  return found;
}

function replaceRefs(value, map) {
  if (Array.isArray(value)) return value.map((v) => replaceRefs(v, map));
  if (value && typeof value === "object") {
    const out = {};
    for (const [key, v] of Object.entries(value)) {
      if ((key === "url" || key === "cover") && map.has(v)) out[key] = map.get(v);
      else if (key === "urls" && Array.isArray(v)) out[key] = v.map((x) => (map.has(x) ? map.get(x) : replaceRefs(x, map)));
      else out[key] = replaceRefs(v, map);
    }
    return out;
  }
  return value;
}

export async function restoreAccountPages({ fetch, origin, store, toDataUrl, onProgress = () => {}, purgeCloud = false }) {
  // No credentials mode of our own: on the app's origin the browser sends the session as usual,
  // and in the desktop shell the request rewrite sends it to the fixed vendor origin only.
  const opts = { cache: "no-store" };
  const getJson = async (path) => {
    const res = await fetch(new URL(path, origin).href, opts);
    if (!res.ok) throw new Error(`HTTP ${res.status}`);
    return res.json();
  };
  let me;
  try {
    me = await getJson("/api/marketplace/me");
  } catch {
    me = null;
  }
  if (!me || !me.user) throw new Error("Sign in first.");
  onProgress("Reading account pages...");
  let list;
  try {
    list = await getJson("/api/pages");
  } catch {
    throw new Error("Unable to read account pages.");
  }
  const pages = Array.isArray(list) ? list : Array.isArray(list?.pages) ? list.pages : [];
  const fileCache = new Map();
  let imported = 0;
  for (let i = 0; i < pages.length; i += 1) {
    const item = pages[i];
    onProgress(`Copying ${i + 1}/${pages.length}: ${item.title || "Untitled"}`);
    let page;
    try {
      page = await getJson(`/api/pages/${encodeURIComponent(item.id)}`);
    } catch {
      continue;
    }
    let content = page.content;
    let parsed = null;
    try {
      parsed = typeof content === "string" ? JSON.parse(content) : content;
    } catch {
      parsed = null;
    }
    const refs = collectUploadRefs({ content: parsed, cover: page.cover }, origin);
    const map = new Map();
    for (const ref of refs) {
      if (!fileCache.has(ref)) {
        const u = new URL(ref, origin);
        const apiPath = u.pathname.startsWith("/api/") ? u.pathname : `/api${u.pathname}`;
        try {
          const res = await fetch(new URL(apiPath + u.search, origin).href, opts);
          fileCache.set(ref, res.ok ? await toDataUrl(await res.blob()) : null);
        } catch {
          fileCache.set(ref, null);
        }
      }
      if (fileCache.get(ref)) map.set(ref, fileCache.get(ref));
    }
    if (parsed && typeof parsed === "object") content = JSON.stringify(replaceRefs(parsed, map));
    const cover = map.get(page.cover) ?? page.cover;
    await store.importJson({ pages: [{ ...page, content, cover, deleted_at: null }] });
    imported += 1;
  }
  // The cloud copy is the only one of a file that could not be copied: nothing is removed then.
  const filesMissing = [...fileCache.values()].some((value) => !value);
  if (imported < pages.length || (purgeCloud && filesMissing)) throw new Error("Local copy incomplete; cloud data was not removed.");
  let purged = false;
  let uploadsPurged = 0;
  if (purgeCloud) {
    onProgress("Removing private cloud copies...");
    try {
      const res = await fetch(new URL("/api/account/local-only-purge", origin).href, { ...opts, method: "POST" });
      if (!res.ok) throw new Error(`HTTP ${res.status}`);
      const body = await res.json().catch(() => ({}));
      uploadsPurged = Number(body.uploads_deleted) || 0;
      purged = true;
    } catch {
      throw new Error("Local copy succeeded, but cloud purge failed.");
    }
  }
  onProgress("Done.");
  return { imported, files: [...fileCache.values()].filter(Boolean).length, purged, uploadsPurged, email: me.user.email || "" };
}
