// Addresses as the panel compares and opens them.

export const SEARCH_SERVICE = "https://search.brave.com/search";

/** The web search address used for a search until the AI search provides its own result page. */
export const searchAddress = (query) => `${SEARCH_SERVICE}?q=${encodeURIComponent(String(query ?? "").trim()).replace(/%20/g, "+")}`;

/** Two addresses name the same page when their parsed forms agree ("https://a.test" = "https://a.test/"). */
export function sameAddress(a, b) {
  if (a === b) return true;
  try {
    return new URL(a).href === new URL(b).href;
  } catch {
    return false;
  }
}

/** An http(s) address in its parsed form; anything else as it is. */
export function normalizeUrl(url) {
  try {
    const parsed = new URL(url);
    return parsed.protocol === "http:" || parsed.protocol === "https:" ? parsed.href : url;
  } catch {
    return url;
  }
}
