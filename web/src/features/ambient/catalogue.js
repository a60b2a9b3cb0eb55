// The ambient sound catalogue, the ids it accepts, and the recipes of the synthesised sounds.

/** id, label, description, recording file (or ""), whether a synthesised version exists. */
export const CATALOGUE = Object.freeze([
  { id: "rain", label: "Rain", description: "Steady rain on a roof", file: "rain.ogg", synth: true },
  { id: "forest", label: "Forest", description: "Leaves, a breeze and distant birds", file: "forest.ogg", synth: true },
  { id: "cafe", label: "Cafe", description: "Murmur and cups of a busy cafe", file: "cafe.ogg", synth: true },
  { id: "ocean", label: "Ocean waves", description: "Slow waves rolling in", file: "ocean.ogg", synth: true },
  { id: "storm", label: "Thunderstorm", description: "Heavy rain with rolling thunder", file: "storm.ogg", synth: true },
  { id: "wind", label: "Wind", description: "Wind over open ground", file: "wind.mp3", synth: true },
  { id: "night", label: "Night", description: "A quiet night with a low hum", file: "night.mp3", synth: true },
  { id: "fireplace", label: "Campfire", description: "Crackling wood fire", file: "campfire.ogg", synth: true },
  { id: "river", label: "River", description: "Running water over stones", file: "river.mp3", synth: true },
  { id: "train", label: "Train", description: "A long train ride", file: "train.ogg", synth: true },
  { id: "library", label: "Library", description: "Hushed room and turning pages", file: "library.ogg", synth: true },
  { id: "keyboard", label: "Keyboard", description: "Soft typing", file: "", synth: true },
  { id: "seagulls", label: "Seagulls", description: "Gulls over the harbour", file: "seagulls.ogg", synth: false },
  { id: "birds", label: "Birds", description: "Morning birdsong", file: "birds.ogg", synth: false },
  { id: "crickets", label: "Crickets", description: "Crickets on a summer evening", file: "crickets.ogg", synth: false },
  { id: "crowd", label: "Crowd", description: "A lively crowd", file: "crowd.ogg", synth: false },
  { id: "road", label: "Road", description: "Traffic on a distant road", file: "road.ogg", synth: false },
  { id: "chimes", label: "Wind chimes", description: "Chimes in the breeze", file: "wind-chimes.ogg", synth: false },
  { id: "temple", label: "Temple", description: "Bells and a still hall", file: "temple.ogg", synth: false },
]);

export const ALIASES = Object.freeze({ pluie: "rain", foret: "forest", "forêt": "forest", "café": "cafe", focus: "birds", brown: "road", pink: "seagulls", space: "temple" });

export const USER_PREFIX = "user:";
export const DEFAULT_FEATURED = Object.freeze(["rain", "forest", "ocean", "fireplace", "birds", "crickets", "cafe", "train"]);
export const FEATURED_MAX = 8;

export const soundById = (id) => CATALOGUE.find((s) => s.id === id) || null;

/**
 * A stored or asked-for id → the catalogue id, "user:<clip>", "off", or null when unknown.
 * Empty means "rain".
 */
export function resolveId(raw) {
  const text = String(raw ?? "").trim();
  if (!text) return "rain";
  if (text === "off") return "off";
  if (text.startsWith(USER_PREFIX)) return text.length > USER_PREFIX.length ? text : null;
  const lower = text.toLowerCase();
  const id = ALIASES[lower] || lower;
  return soundById(id) ? id : null;
}

/**
 * Synthesised sounds. noise: [level, lo, hi]; tones: [frequency, level]; lfo: [frequency, depth]
 * swings the noise gain; pulses: [level, lo, hi, every ms, length ms].
 */
export const RECIPES = Object.freeze({
  rain: { noise: [[0.08, 220, 2200], [0.025, 2600, 5200]] },
  forest: { noise: [[0.035, 700, 3600], [0.018, 160, 700]], pulses: [[0.014, 2200, 5200, 4200, 380]] },
  cafe: { noise: [[0.045, 120, 1300], [0.02, 900, 2600]], pulses: [[0.01, 600, 2600, 3100, 300]] },
  ocean: { noise: [[0.07, 120, 950]], lfo: [0.12, 0.025] },
  storm: { noise: [[0.095, 120, 2600], [0.035, 35, 170]], pulses: [[0.04, 45, 210, 5200, 520]] },
  wind: { noise: [[0.055, 260, 1800], [0.018, 1800, 4200]] },
  night: { noise: [[0.025, 900, 4200]], tones: [[96, 0.01]] },
  fireplace: { noise: [[0.028, 80, 900]], pulses: [[0.026, 900, 4800, 760, 180], [0.018, 300, 1800, 1250, 220]] },
  river: { noise: [[0.06, 260, 3400], [0.028, 80, 520]] },
  library: { noise: [[0.018, 120, 900]], pulses: [[0.008, 900, 2200, 5200, 320]] },
  keyboard: { noise: [[0.018, 120, 900]], pulses: [[0.018, 1700, 5200, 640, 120]] },
  train: { noise: [[0.05, 55, 420]], tones: [[68, 0.014]], pulses: [[0.02, 70, 500, 1500, 360]] },
});

export const VOLUME_KEY = "ambientVolume";
export const CURRENT_KEY = "ambient";
export const FEATURED_KEY = "cvAmbientFeaturedV2";
export const DEFAULT_VOLUME = 0.55;
export const VOLUME_RANGE = [0.02, 1];
export const SLIDER_RANGE = [0.15, 1];

export function clampVolume(value) {
  const n = Number(value);
  if (value === null || value === undefined || value === "" || !Number.isFinite(n)) return DEFAULT_VOLUME;
  return Math.min(VOLUME_RANGE[1], Math.max(VOLUME_RANGE[0], n));
}

/**
 * The featured list of the quick panel. A stored list is kept as the user left it (fewer than
 * eight when they unfeatured some); the defaults come back only when the list is absent,
 * unreadable or names a sound that does not exist, and then fill it up to eight.
 */
export function normalizeFeatured(stored, isKnown = (id) => Boolean(soundById(id))) {
  if (!Array.isArray(stored)) return [...DEFAULT_FEATURED];
  const out = [];
  let repair = false;
  for (const raw of stored) {
    const id = typeof raw === "string" ? resolveId(raw) : null;
    if (!id || id === "off" || !isKnown(id) || !(typeof raw === "string" && raw.trim())) {
      repair = true;
      continue;
    }
    if (!out.includes(id)) out.push(id);
  }
  if (repair) for (const id of DEFAULT_FEATURED) if (out.length < FEATURED_MAX && !out.includes(id)) out.push(id);
  return out.slice(0, FEATURED_MAX);
}
