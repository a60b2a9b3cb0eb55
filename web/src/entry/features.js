// The workspace's second script: the feature modules the first view does without. The workspace
// loads it once it is ready and installs these features with its own context (see
// ../shell/later-features.js); their CV members are stubs that load it until then. A feature here
// is still one module and one line: the import below. The workspace's build reads these lines to
// know which members to stub, so keep them of the form `import "../features/<module>.js";`.
import { takeFeatures, installFeatures } from "../shell/features.js";
import "../features/simple-views.js";
import "../features/import.js";
import "../features/notion.js";
import "../features/settings-page.js";
import "../features/timer.js";
import "../features/revision-badge.js";
import "../features/activity/settings.js";
import "../features/palette/palette.js";
import "../features/page-live-meta.js";
import "../features/assistant-panel.js";

// This script's own features: the ones registered by the imports above.
const later = takeFeatures();
window.CV_FEATURES_MODULE ||= { install: (ctx) => installFeatures(ctx, later) };
