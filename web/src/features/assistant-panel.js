// The assistant panel beside the page (opened by CV.openAI): its question box, wired once.
import { registerFeature } from "../shell/features.js";
import { wireAssistantPanel } from "./assistant.js";

registerFeature({ name: "assistant-panel", install: () => wireAssistantPanel() });
