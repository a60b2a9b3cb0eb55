// Calendar days as the user sees them: the local date, never the UTC one.

const pad = (n) => String(n).padStart(2, "0");

/** "YYYY-MM-DD" of a time (ms or Date) in the local time zone. */
export function localDate(value = Date.now()) {
  const d = value instanceof Date ? value : new Date(value);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** Today's local date. */
export const today = (now = Date.now()) => localDate(now);

/** The local date `days` days after the given one ("YYYY-MM-DD"), across month ends and clock changes. */
export function addDays(day, days) {
  const [y, m, d] = String(day).split("-").map(Number);
  return localDate(new Date(y, m - 1, d + days, 12));
}
