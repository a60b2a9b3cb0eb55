// While the document holds this class its body is not laid out (main.css): the first script sets it
// and the start-up removes it once the first view is drawn, or the first script after a while.
export const STARTING_CLASS = "cv-starting";
export const STARTING_LIMIT_MS = 3000;
