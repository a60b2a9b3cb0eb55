// The inspector: "Design mode", "Prototype" and "Inspect" tabs over the selected layer. Every
// edit goes back to the studio as (key, value); the model decides what it accepts.
import { layerCss, layerSvg } from "./exporters.js";
import {
  ALIGNS, BLENDS, CONSTRAINTS_X, CONSTRAINTS_Y, EASINGS, PRESETS, TRIGGERS, ACTIONS, TRANSITIONS, LIMITS, selectedLayer,
} from "./model.js";

export const TABS = ["design", "prototype", "inspect"];

export function createInspector(ctl) {
  const { h, s } = ctl;
  let tab = "design";
  const tabBar = h("div", { className: "ds-tabs", attrs: { role: "tablist" } });
  const body = h("div", { className: "ds-inspector-body" });
  const root = h("aside", { className: "ds-right" }, tabBar, body);
  const TAB_LABELS = { design: s("tabDesign"), prototype: s("tabPrototype"), inspect: s("tabInspect") };

  // A list's choices are stored as their English words; the table names the known ones.
  const choiceLabel = (value) => {
    const key = `opt_${String(value).replace(/\W+/g, "_")}`;
    const label = s(key);
    return label === key ? String(value) : label;
  };
  const group = (title, ...children) => h("section", { className: "ds-group" }, h("h3", { text: title }), ...children);

  function field(layer, key, kind, options = {}) {
    const [grp, name] = key.includes(".") ? key.split(".") : [null, key];
    const value = grp ? layer[grp][name] : layer[key];
    const id = `ds-field-${key.replace(".", "-")}`;
    const label = h("label", { text: options.label || s(options.labelKey || name), attrs: { for: id } });
    let input;
    if (kind === "select") {
      const choices = options.choices.includes(value) ? options.choices : [value, ...options.choices];
      input = h("select", { id }, ...choices.map((c) => h("option", { value: c, text: choiceLabel(c), selected: c === value })));
    } else if (kind === "check") {
      input = h("input", { id, type: "checkbox", checked: Boolean(value) });
    } else if (kind === "textarea") {
      input = h("textarea", { id, value: String(value ?? ""), rows: 3 });
    } else {
      input = h("input", { id, type: kind === "number" ? "number" : "text", value: String(value ?? ""), spellcheck: false });
      if (kind === "number") {
        if (options.min !== undefined) input.min = String(options.min);
        if (options.max !== undefined) input.max = String(options.max);
        input.step = String(options.step ?? 1);
      }
      if (options.placeholder) input.placeholder = options.placeholder;
    }
    input.dataset.key = key;
    // The edit is applied once the focus has moved on, so that the redrawn inspector gives the
    // focus back to the field the user went to (Tab, a click) rather than the one just left.
    input.addEventListener("change", () => {
      const next = kind === "check" ? input.checked : input.value;
      ctl.defer(() => ctl.edit(key, next));
    });
    if (kind === "colour") {
      const swatch = h("span", { className: "ds-swatch" });
      swatch.style.background = String(value);
      return h("div", { className: "ds-field ds-field-colour" }, label, h("div", { className: "ds-colour" }, swatch, input));
    }
    return h("div", { className: `ds-field ds-field-${kind}` }, label, input);
  }

  const button = (key, onClick, extra = {}) => h("button", { className: "btn ds-btn", text: s(key), type: "button", on: { click: onClick }, ...extra });

  function designTab(layer) {
    const f = (key, kind, options) => field(layer, key, kind, options);
    const nodes = [
      group(s("layer"), f("name", "text"), f("hidden", "check"), f("locked", "check", { labelKey: "lockedField" }), f("component", "check"), f("variant", "text")),
      group(s("geometry"),
        h("div", { className: "ds-grid2" }, f("x", "number"), f("y", "number"), f("w", "number", { min: 8 }), f("h", "number", { min: 2 }),
          f("rotate", "number"), f("radius", "number", { min: 0, max: 999 })),
        f("flipX", "check"), f("flipY", "check"), f("constraintX", "select", { choices: CONSTRAINTS_X }), f("constraintY", "select", { choices: CONSTRAINTS_Y })),
      group(s("appearance"), f("fill", "colour"), f("stroke", "colour"),
        h("div", { className: "ds-grid2" }, f("strokeWidth", "number", { min: 0 }), f("opacity", "number", { min: 0, max: 100 }))),
      group(s("typography"), f("text", "textarea"), f("textColor", "colour"),
        h("div", { className: "ds-grid2" }, f("fontSize", "number", { min: 1 }), f("fontWeight", "number", { min: 100, max: 1000, step: 50 }),
          f("letterSpacing", "number", { step: 0.5 }), f("lineHeight", "number", { min: 0.5, step: 0.1 })),
        f("textAlign", "select", { choices: ALIGNS })),
      group(s("effects"), h("div", { className: "ds-grid2" }, f("shadow", "number", { min: 0 }), f("blur", "number", { min: 0 })), f("blend", "select", { choices: BLENDS })),
    ];
    if (layer.type === "image") nodes.push(group(s("image"), imagePicker(layer)));
    nodes.push(group(s("arrange"), h("div", { className: "ds-buttons" },
      button("front", () => ctl.reorder("front")), button("back", () => ctl.reorder("back")),
      button("forward", () => ctl.reorder("forward")), button("backward", () => ctl.reorder("backward")))));
    nodes.push(group(s("align"), h("div", { className: "ds-buttons" },
      ...["left", "center", "right", "top", "middle", "bottom"].map((how) => button(`align${how[0].toUpperCase()}${how.slice(1)}`, () => ctl.align(how))))));
    if (layer.type === "frame") {
      nodes.push(group(s("autoLayout"), h("div", { className: "ds-buttons" },
        button("autoVertical", () => ctl.autoLayout("vertical")), button("autoHorizontal", () => ctl.autoLayout("horizontal")))));
    }
    return nodes;
  }

  function imagePicker(layer) {
    const input = h("input", { type: "file", accept: "image/png,image/jpeg,image/gif,image/webp,image/avif,image/bmp,image/svg+xml", className: "hidden" });
    input.addEventListener("change", () => {
      const file = input.files?.[0];
      input.value = "";
      if (file) ctl.chooseImage(file);
    });
    return h("div", { className: "ds-buttons" },
      input,
      button("chooseImage", () => input.click()),
      layer.imageData ? button("removeImage", () => ctl.edit("imageData", "")) : null,
      h("p", { className: "ds-note", text: s("imageHint", { n: Math.floor(((LIMITS.image * 3) / 4 - 64) / 1024) }) }));
  }

  function prototypeTab(layer) {
    const f = (key, kind, options) => field(layer, key, kind, options);
    const comments = layer.comments.length
      ? h("ul", { className: "ds-comments" }, ...layer.comments.map((c) => h("li", {},
        h("span", { text: c.text }),
        h("button", { className: "ds-link", type: "button", text: s("removeComment"), on: { click: () => ctl.removeComment(layer.id, c.id) } }))))
      : h("p", { className: "ds-note", text: s("noComments") });
    return [
      group(s("tabPrototype"), f("prototype.trigger", "select", { choices: TRIGGERS, labelKey: "trigger" }),
        f("prototype.action", "select", { choices: ACTIONS, labelKey: "action" }),
        f("prototype.target", "text", { labelKey: "target", placeholder: s("targetPlaceholder") }),
        f("prototype.transition", "select", { choices: TRANSITIONS, labelKey: "transition" })),
      group(s("motion"), f("animation.preset", "select", { choices: PRESETS, labelKey: "preset" }),
        h("div", { className: "ds-grid2" }, f("animation.duration", "number", { min: 0, step: 50, labelKey: "duration" }), f("animation.delay", "number", { min: 0, step: 20, labelKey: "delay" })),
        f("animation.easing", "select", { choices: EASINGS, labelKey: "easing" }),
        h("div", { className: "ds-buttons" }, button("playSelected", () => ctl.playSelected()), button("addComment", () => ctl.comment(layer.id)))),
      group(s("comments"), comments),
    ];
  }

  function inspectTab(layer, doc) {
    const index = doc.layers.indexOf(layer);
    const code = (text) => h("textarea", { className: "ds-code", readOnly: true, value: text, rows: 10, spellcheck: false });
    return [group(s("cssOut"), code(layerCss(layer, index))), group(s("svgOut"), code(layerSvg(layer)))];
  }

  function render(doc) {
    const focused = root.contains(root.ownerDocument.activeElement) ? root.ownerDocument.activeElement.dataset?.key : null;
    tabBar.replaceChildren(...TABS.map((name) => h("button", {
      className: `ds-tab${name === tab ? " active" : ""}`, type: "button", text: TAB_LABELS[name],
      attrs: { role: "tab", "aria-selected": String(name === tab) }, dataset: { tab: name },
      on: { click: () => { tab = name; render(ctl.doc()); } },
    })));
    const layer = selectedLayer(doc);
    if (!layer) {
      body.replaceChildren(h("p", { className: "ds-note", text: s("noSelection") }));
      return;
    }
    const nodes = tab === "prototype" ? prototypeTab(layer) : tab === "inspect" ? inspectTab(layer, doc) : designTab(layer);
    body.replaceChildren(...nodes);
    if (focused) body.querySelector(`[data-key="${focused}"]`)?.focus();
  }

  return {
    root,
    render,
    showTab(name) {
      if (TABS.includes(name)) tab = name;
    },
  };
}
