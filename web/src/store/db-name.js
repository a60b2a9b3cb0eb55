// The browser-private database's name and schema version, apart from the store so that the first
// script of the document can open it without the rest of the store.
export const DB_NAME = "corvella-browser-private-v1";
export const DB_VERSION = 8;
