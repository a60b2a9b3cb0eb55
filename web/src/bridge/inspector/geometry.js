// Where the inspector docks and which of its tabs fit.

export const DOCK_BREAKPOINT = 900;
export const MIN_WIDTH = 360;
export const WIDTH_KEY = "elementInspectorWidth";

/** The widest the dock may be in a window this wide. */
export const maxDockWidth = (windowWidth) => Math.max(MIN_WIDTH, Math.min(windowWidth * 0.5, windowWidth - 520));

export const clampDockWidth = (width, windowWidth) => Math.round(Math.min(maxDockWidth(windowWidth), Math.max(MIN_WIDTH, width)));

/**
 * { docked, width }: from 900 px the saved width (or 35 % of the window), clamped; below that
 * the panel covers the whole window and nothing is reserved (docked false).
 */
export function dockLayout(windowWidth, savedWidth) {
  if (windowWidth < DOCK_BREAKPOINT) return { docked: false, width: windowWidth };
  const wanted = Number(savedWidth) > 0 ? Number(savedWidth) : windowWidth * 0.35;
  return { docked: true, width: clampDockWidth(wanted, windowWidth) };
}

/** Tabs hidden at this width: none, or the heavy ones when compact, and more at 520 px or less. */
export function hiddenTabs(windowWidth, panelWidth) {
  if (windowWidth < DOCK_BREAKPOINT || panelWidth >= 620) return [];
  const hidden = ["performance", "memory", "application", "security"];
  if (panelWidth <= 520) hidden.push("sources", "network");
  return hidden;
}
