// Ambient sounds: the library's route and the top-bar button's pressed state until the module
// (loaded on first use) takes over.
import { registerFeature } from "../shell/features.js";

registerFeature({
  name: "ambient",
  install(ctx) {
    ctx.routes.add({ slug: "ambient", titles: ["Ambient library"], open: () => ctx.CV.openAmbient() });
    ctx.$("ambientBtn")?.setAttribute("aria-pressed", "false");
  },
});
