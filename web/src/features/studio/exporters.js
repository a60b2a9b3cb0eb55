// Layer style and the four exports (JSON, SVG, CSS, HTML). Every value written here was checked
// when the document was read (colours, blend modes and easings from strict patterns, finite
// numbers, image addresses); text and attribute values are escaped on top of that.
import { TEXT_TYPES, CLEAR_BACKGROUND, snapshotOf } from "./model.js";

export const STAGE = { w: 2400, h: 1600, background: "#0f1520" };
export const FILES = { json: "corvella-design.json", svg: "corvella-design.svg", css: "corvella-design.css", html: "corvella-design.html" };

const ESC = { "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;" };
export const escapeXml = (value) => String(value ?? "").replace(/[&<>"']/g, (c) => ESC[c]);
// Characters XML 1.0 refuses even escaped.
const allowedInXml = (ch) => {
  const c = ch.charCodeAt(0);
  return c === 9 || c === 10 || c === 13 || (c >= 32 && c !== 0xfffe && c !== 0xffff);
};
const xmlText = (value) => escapeXml(Array.from(String(value ?? "")).filter(allowedInXml).join(""));

const num = (n) => (Number.isFinite(n) ? String(Math.round(n * 1000) / 1000) : "0");
const px = (n) => `${num(n)}px`;

/** The text a layer shows: its text (or name) for text-bearing types, nothing for the others. */
export function shownText(layer) {
  if (!TEXT_TYPES.has(layer.type)) return "";
  return layer.text || layer.name;
}

const JUSTIFY = { left: "flex-start", center: "center", right: "flex-end", justify: "flex-start" };

/**
 * The layer's style as [property, value] pairs, for the canvas (set one property at a time) and
 * the CSS export alike.
 */
export function layerStyle(layer) {
  const style = [
    ["position", "absolute"],
    ["left", px(layer.x)],
    ["top", px(layer.y)],
    ["width", px(layer.w)],
    ["height", px(layer.h)],
    ["box-sizing", "border-box"],
  ];
  if (layer.imageData) style.push(["background", `${layer.fill === "transparent" ? "" : `${layer.fill} `}url("${layer.imageData}") center / cover no-repeat`]);
  else style.push(["background", CLEAR_BACKGROUND.has(layer.type) ? "transparent" : layer.fill]);
  style.push(["border-radius", px(layer.radius)]);
  style.push(["opacity", num(Math.min(1, Math.max(0, (layer.opacity ?? 100) / 100)))]);
  style.push(["transform", `rotate(${num(layer.rotate)}deg) scale(${layer.flipX ? -1 : 1}, ${layer.flipY ? -1 : 1})`]);
  style.push(["box-shadow", layer.shadow > 0 ? `0 ${px(layer.shadow / 2)} ${px(layer.shadow)} rgba(0, 0, 0, 0.28)` : "none"]);
  style.push(["filter", layer.blur > 0 ? `blur(${px(layer.blur)})` : "none"]);
  if (layer.type === "line") {
    style.push(["border", "0"], ["border-top", `${px(Math.max(1, layer.strokeWidth))} solid ${layer.stroke}`]);
  } else {
    style.push(["border", `${px(layer.strokeWidth)} solid ${layer.stroke}`]);
  }
  style.push(["mix-blend-mode", layer.blend]);
  if (TEXT_TYPES.has(layer.type)) {
    const sticky = layer.type === "sticky";
    // Text and arrows size to their text (no wrapping, nothing clipped); boxes wrap inside.
    const free = layer.type === "text" || layer.type === "arrow";
    style.push(
      ["display", "flex"],
      ["align-items", sticky ? "flex-start" : "center"],
      ["justify-content", JUSTIFY[layer.textAlign] || "center"],
      ["padding", layer.type === "text" || layer.type === "arrow" ? "0" : sticky ? "14px" : "0 14px"],
      ["color", layer.textColor],
      ["font-size", px(layer.fontSize)],
      ["font-weight", String(layer.fontWeight)],
      ["text-align", layer.textAlign],
      ["letter-spacing", px(layer.letterSpacing)],
      ["line-height", num(layer.lineHeight)],
      ["white-space", free ? "pre" : "pre-wrap"],
      ["overflow", free ? "visible" : "hidden"],
      ["overflow-wrap", free ? "normal" : "anywhere"],
    );
  }
  if (layer.hidden) style.push(["display", "none"]);
  return style;
}

/** Declarations text; "<" never reaches a style sheet that may sit inside an HTML page. */
const declarations = (pairs, indent = "  ") => pairs.map(([k, v]) => `${indent}${k}: ${String(v).replace(/</g, "\\3c ")};`).join("\n");

export function layerCss(layer, index) {
  return `.layer-${index + 1} {\n${declarations(layerStyle(layer))}\n}`;
}

/** One rule per layer, hidden ones included, ".layer-<n>" in list order. */
export function exportCss(doc) {
  return `${doc.layers.map(layerCss).join("\n\n")}\n`;
}

function svgTextLines(content, x, y, lineHeight) {
  const lines = String(content).split(/\r?\n/);
  if (lines.length === 1) return xmlText(content);
  return lines.map((line, i) => `<tspan x="${num(x)}"${i ? ` dy="${num(lineHeight)}"` : ""}>${xmlText(line)}</tspan>`).join("");
}

/** The SVG element(s) of one layer, wrapped in a group that carries its opacity and rotation. */
export function layerSvg(layer) {
  const { x, y, w, h } = layer;
  const cx = x + w / 2;
  const cy = y + h / 2;
  const opacity = num(Math.min(1, Math.max(0, layer.opacity / 100)));
  const attrs = `data-name="${escapeXml(layer.name)}" opacity="${opacity}" transform="rotate(${num(layer.rotate)} ${num(cx)} ${num(cy)})"`;
  const fill = escapeXml(layer.fill);
  const stroke = escapeXml(layer.stroke);
  const textColour = escapeXml(layer.textColor);
  let body;
  if (layer.type === "text" || layer.type === "arrow") {
    const content = shownText(layer);
    const ty = y + layer.fontSize;
    body = `<text x="${num(x)}" y="${num(ty)}" fill="${textColour}" font-size="${num(layer.fontSize)}" font-weight="${layer.fontWeight}" font-family="Inter, Arial">${svgTextLines(content, x, ty, layer.fontSize * layer.lineHeight)}</text>`;
  } else if (layer.type === "ellipse") {
    body = `<ellipse cx="${num(cx)}" cy="${num(cy)}" rx="${num(w / 2)}" ry="${num(h / 2)}" fill="${fill}" stroke="${stroke}" stroke-width="${num(layer.strokeWidth)}"/>`;
  } else if (layer.type === "line") {
    body = `<line x1="${num(x)}" y1="${num(y)}" x2="${num(x + w)}" y2="${num(y)}" stroke="${stroke}" stroke-width="${num(Math.max(1, layer.strokeWidth))}"/>`;
  } else {
    const r = num(Math.min(layer.radius, w / 2, h / 2));
    body = `<rect x="${num(x)}" y="${num(y)}" width="${num(w)}" height="${num(h)}" rx="${r}" fill="${fill}" stroke="${stroke}" stroke-width="${num(layer.strokeWidth)}"/>`;
    if (layer.imageData) {
      body += `<image x="${num(x)}" y="${num(y)}" width="${num(w)}" height="${num(h)}" preserveAspectRatio="xMidYMid slice" href="${escapeXml(layer.imageData)}"/>`;
    }
    const content = shownText(layer);
    if (content) {
      body += `<text x="${num(x + 16)}" y="${num(y + h / 2)}" dominant-baseline="middle" fill="${textColour}" font-size="${num(layer.fontSize)}" font-weight="700" font-family="Inter, Arial">${xmlText(content.replace(/\s*\r?\n\s*/g, " "))}</text>`;
    }
  }
  return `<g ${attrs}>${body}</g>`;
}

/** SVG image 2400 × 1600, one group per visible layer in list order. */
export function exportSvg(doc) {
  const parts = doc.layers.filter((l) => !l.hidden).map((l) => `  ${layerSvg(l)}`);
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${STAGE.w}" height="${STAGE.h}" viewBox="0 0 ${STAGE.w} ${STAGE.h}">\n${parts.join("\n")}\n</svg>\n`;
}

/** A page with the CSS export and one element per visible layer, classed by its place in the full list. */
export function exportHtml(doc) {
  const css = exportCss(doc);
  const stage = `.stage {\n  position: relative;\n  width: ${STAGE.w}px;\n  height: ${STAGE.h}px;\n  background: ${STAGE.background};\n  overflow: hidden;\n  font-family: Inter, Arial, sans-serif;\n}`;
  const items = doc.layers
    .map((l, i) => (l.hidden ? null : `    <div class="layer-${i + 1}">${escapeXml(shownText(l))}</div>`))
    .filter(Boolean);
  return [
    "<!DOCTYPE html>",
    '<html lang="en">',
    "<head>",
    '  <meta charset="utf-8">',
    "  <title>Design</title>",
    "  <style>",
    "body { margin: 0; background: #0f1520; }",
    stage,
    "",
    css.trimEnd(),
    "  </style>",
    "</head>",
    "<body>",
    '  <div class="stage">',
    ...items,
    "  </div>",
    "</body>",
    "</html>",
    "",
  ].join("\n");
}

/** The document, indented with 2 spaces; the undo and redo stacks stay behind. */
export function exportJson(doc) {
  return `${JSON.stringify(JSON.parse(snapshotOf(doc)), null, 2)}\n`;
}
