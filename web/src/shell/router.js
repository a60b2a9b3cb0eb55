// The in-app router: which function opens each view of the route table. Routes and their slugs
// are in ./routes.js; features set the opener of their view, or add a route of their own.
import { parseAppRoute, addRoute } from "./routes.js";

export function createRouter(win) {
  const openers = new Map();
  let whenMissing = null;
  /** The opener of a view, after asking for what may bring it when it has none yet. */
  const find = async (view) => {
    if (!openers.has(view) && whenMissing) await whenMissing(view);
    return openers.get(view) || null;
  };
  const router = {
    /** The function that opens a view (route) => …; replaces the previous one. */
    set(view, open) {
      openers.set(view, open);
    },
    /** A new route: `slug` opens `view` (default: the slug), tool pages titled one of `titles` push it. */
    add({ slug, view = slug, titles = [], open }) {
      addRoute(slug, view, titles);
      if (open) openers.set(view, open);
    },
    has: (view) => openers.has(view),
    /** The function that opens a view now, or null. */
    opener: (view) => openers.get(view) || null,
    /** Opens a view directly (pushes its own route, if it has one). */
    open(view, route = { view }) {
      const open = openers.get(view);
      if (open) return open(route);
      return whenMissing ? find(view).then((later) => later?.(route)) : undefined;
    },
    /**
     * `load(view)` → Promise: called when a view without an opener is asked for, to bring the
     * features that may open it (they come in a later script); it reports its own failures.
     */
    whenMissing(load) {
      whenMissing = load;
    },
    /** Opens the view of a path without pushing a history entry; false when the path is no route. */
    async openPath(path) {
      const route = parseAppRoute(path);
      if (!route) return false;
      // Found first: addresses other views push while a later script loads are not suppressed.
      const open = await find(route.view);
      win.CV_SUPPRESS_ROUTE = true;
      try {
        await open?.(route);
      } finally {
        win.CV_SUPPRESS_ROUTE = false;
      }
      return true;
    },
  };
  return router;
}
