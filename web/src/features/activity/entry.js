// The activity module script, loaded on demand by the workspace.
import { installActivityTracker } from "./tracker.js";

if (window.CV && window.CV.context) installActivityTracker(window.CV.context);
