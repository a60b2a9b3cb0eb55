// The workspace core script: the CV namespace and page I/O, then the core's surfaces, each
// handed the same context object.
import "./core.js";
import { createContext } from "./context.js";
import { installBreadcrumb } from "./breadcrumb.js";
import { installTree } from "./tree.js";
import { installPageTabs } from "./page-tabs.js";
import { installHiddenPages } from "./hidden-pages.js";
import { installActions } from "./actions.js";
import { installAccount } from "./account.js";

const ctx = createContext(window, window.CV);
installBreadcrumb(ctx);
installTree(ctx);
installPageTabs(ctx);
installHiddenPages(ctx);
installActions(ctx);
installAccount(ctx);
