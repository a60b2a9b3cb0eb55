// Sidebar width and touch swipes.

export const SIDE_MIN = 180;
export const SIDE_MAX = 560;
export const clampSideWidth = (x) => Math.min(SIDE_MAX, Math.max(SIDE_MIN, Math.round(Number(x) || 0)));

/** "open", "close" or null for a touch swipe on a narrow screen. */
export function swipeAction({ startX, endX, startY = 0, endY = 0, width }) {
  if (width > 760) return null;
  const dx = endX - startX;
  if (Math.abs(dx) <= 80 || Math.abs(dx) < Math.abs(endY - startY)) return null;
  if (dx > 0 && startX <= 40) return "open";
  if (dx < 0) return "close";
  return null;
}
