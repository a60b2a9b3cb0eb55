// Version helpers shared by the bridge and the update notice.

const STRICT_VERSION = /^\d+\.\d+\.\d+$/;

/** Returns the version when it is exactly three dot-separated decimal numbers, else "". */
export function acceptVersion(value) {
  const text = typeof value === "string" ? value.trim() : "";
  return STRICT_VERSION.test(text) ? text : "";
}

/** Compares dotted versions part by part; a missing or non-numeric part counts as 0. */
export function compareVersions(a, b) {
  const left = String(a ?? "").split(".");
  const right = String(b ?? "").split(".");
  const length = Math.max(left.length, right.length);
  for (let i = 0; i < length; i += 1) {
    const x = toPart(left[i]);
    const y = toPart(right[i]);
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}

function toPart(part) {
  if (part === undefined || part.trim() === "") return 0;
  const n = Number(part);
  return Number.isFinite(n) ? n : 0;
}
