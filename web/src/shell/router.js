// The in-app router: which function opens each view of the route table. Routes and their slugs
// are in ./routes.js; features set the opener of their view, or add a route of their own.
import { parseAppRoute, addRoute } from "./routes.js";

export function createRouter(win) {
  const openers = new Map();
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
      return open ? open(route) : undefined;
    },
    /** Opens the view of a path without pushing a history entry; false when the path is no route. */
    async openPath(path) {
      const route = parseAppRoute(path);
      if (!route) return false;
      win.CV_SUPPRESS_ROUTE = true;
      try {
        await openers.get(route.view)?.(route);
      } finally {
        win.CV_SUPPRESS_ROUTE = false;
      }
      return true;
    },
  };
  return router;
}
