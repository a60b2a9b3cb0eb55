// A bounded cache for a pure one-argument string function.
export function memoize(fn, limit = 10000) {
  const cache = new Map();
  return (value) => {
    const key = String(value ?? "");
    const hit = cache.get(key);
    if (hit !== undefined) return hit;
    const out = fn(key);
    if (cache.size >= limit) cache.delete(cache.keys().next().value);
    cache.set(key, out);
    return out;
  };
}
