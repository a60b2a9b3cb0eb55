// Encrypted pages, password blocks, the password generator, the privacy guard and the encrypted
// backup. Everything else reaches them through CV (see shell/surface.js).
import { registerFeature } from "../shell/features.js";

registerFeature({
  name: "vault",
  install(ctx) {
    const { CV } = ctx;
    /** True while a master key is held in memory. */
    CV.vaultUnlocked = () => false;
    /** The blocks of an encrypted page record, or null when locked or unreadable. Never throws. */
    CV.decryptBlocks = async () => null;
  },
});
