// Drawing the palette: a draw runs `delay` ms after the last keystroke; an answer that arrives
// after a later query was asked is dropped; the selection starts on the first entry and stops at
// the ends; Enter waits for the list of what is typed now before it runs anything.

export const DRAW_DELAY_MS = 160;

/**
 * build(q, isStale) → Promise<{ entries }> (isStale() turns true once a later draw was asked); render({ entries, selected, query }) draws; select(index)
 * moves the highlight only. setTimeout/clearTimeout are the window's.
 */
export function createPaletteController({ build, render, select = () => {}, setTimeout, clearTimeout, delay = DRAW_DELAY_MS }) {
  let seq = 0;
  let timer = null;
  let entries = [];
  let selected = 0;
  let drawn = null; // the query of the list on screen
  let latest = null; // { query, done } of the newest draw asked

  function draw(query) {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    const mine = ++seq;
    const done = Promise.resolve()
      .then(() => build(query, () => mine !== seq))
      .catch(() => ({ entries: [] }))
      .then((result) => {
        // A slower earlier search never replaces the list of a later query.
        if (mine !== seq) return false;
        entries = Array.isArray(result?.entries) ? result.entries : [];
        selected = 0;
        drawn = query;
        render({ entries, selected, query });
        return true;
      });
    latest = { query, done };
    return done;
  }

  return {
    /** A keystroke: draws `query` once typing pauses. */
    input(query) {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        draw(query);
      }, delay);
    },
    /** Draws at once (opening, a saved search chosen, after saving). */
    draw,
    /** Moves the selection by `delta`, stopping at the first and the last entry. */
    move(delta) {
      if (!entries.length) return selected;
      selected = Math.min(entries.length - 1, Math.max(0, selected + delta));
      select(selected);
      return selected;
    },
    setSelected(index) {
      if (index >= 0 && index < entries.length) selected = index;
      return selected;
    },
    /** The entry Enter runs for the text `query` now in the field (drawn first when the list is behind). */
    async current(query) {
      if (timer !== null || drawn !== query) {
        if (latest && latest.query === query && timer === null) await latest.done;
        else await draw(query);
      }
      return drawn === query ? entries[selected] || null : null;
    },
    get entries() {
      return entries;
    },
    get selected() {
      return selected;
    },
    /** Drops every answer still on its way (the palette closed). */
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
      seq += 1;
    },
  };
}
