// First script of the workspace document: marks the page before anything is drawn.
document.documentElement.classList.add("landing-mode");
