// The workspace's one script for the first view, loaded deferred: the parts run in the order they
// depend on each other. The bridge comes first, so its console recording sees every later script;
// then the core and its surfaces, the page store, the editor (it draws Home and pages) and the
// shell's wiring, which starts the first view.
import "../bridge/entry.js";
import "../shell/entry.js";
import "../store/entry.js";
import "../editor/editor.js";
import "../extras/extras.js";
