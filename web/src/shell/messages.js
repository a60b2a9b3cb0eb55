// Messages and address fragments that bring outside content in (browser extension, shared links).

/** True only for a message posted by this very window, from this origin, with the extension's source. */
export function isTrustedExtensionMessage(event, win) {
  return Boolean(
    event && event.source === win && event.origin === win.location.origin &&
    event.data && typeof event.data === "object" && event.data.source === "corvella-extension",
  );
}

/** Which module a hash asks for: "revision", "clip" or null. */
export function hashImportKind(hash) {
  const text = String(hash ?? "");
  if (text.startsWith("#revision-capture=")) return "revision";
  if (text.includes("clip=")) return "clip";
  return null;
}
