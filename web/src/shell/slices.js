// Long lists drawn in slices: the first rows at once, the later ones as the list is scrolled
// towards them, so a list costs what is looked at rather than what is stored.

/**
 * Draws `rows` (functions that each make one element) into `container`, before `before` (or at
 * its end): `first` rows now, then `slice` more each time `sentinel` (an element that follows the
 * last drawn row) comes within `aheadPx` below the visible part of `scroller`. Without an
 * intersection observer the rest follow a slice at a time when the engine is idle. `onDrawn()`
 * runs after each drawing. Returns `{ stop() }`, which draws nothing more.
 */
export function drawInSlices(win, { container, before = null, sentinel = before, rows, first, slice, scroller = null, aheadPx = 400, onDrawn = () => {} }) {
  let next = 0;
  let stopped = false;
  let watch = null;
  const draw = (count) => {
    const part = win.document.createDocumentFragment();
    const to = Math.min(rows.length, next + count);
    for (; next < to; next += 1) part.append(rows[next]());
    container.insertBefore(part, before);
    onDrawn();
  };
  const handle = {
    stop() {
      stopped = true;
      watch?.disconnect();
    },
  };
  draw(first);
  if (next >= rows.length) return handle;
  const Observer = win.IntersectionObserver;
  if (typeof Observer === "function" && sentinel) {
    // Watched afresh after each slice, so a slice that still leaves the end near draws the next.
    watch = new Observer((entries) => {
      if (stopped || !entries.some((e) => e.isIntersecting)) return;
      draw(slice);
      watch.unobserve(sentinel);
      if (next < rows.length) watch.observe(sentinel);
      else watch.disconnect();
    }, { root: scroller, rootMargin: `0px 0px ${aheadPx}px 0px` });
    watch.observe(sentinel);
    return handle;
  }
  const idle = (fn) => (typeof win.requestIdleCallback === "function" ? win.requestIdleCallback(fn, { timeout: 1000 }) : win.setTimeout(fn, 0));
  const more = () => {
    if (stopped) return;
    draw(slice);
    if (next < rows.length) idle(more);
  };
  idle(more);
  return handle;
}
