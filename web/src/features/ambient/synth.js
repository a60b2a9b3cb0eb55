// Ambient sounds made on the spot: band-passed pink noise layers, sine tones, a slow swell and
// short noise pulses, built as a Web Audio graph.

const NOISE_SECONDS = 2;
const buffers = new WeakMap();

/** Pink noise (Paul Kellet's filter over white noise), `length` samples. */
export function pinkNoise(length, random = Math.random) {
  const out = new Float32Array(length);
  let b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (let i = 0; i < length; i += 1) {
    const white = random() * 2 - 1;
    b0 = 0.99886 * b0 + white * 0.0555179;
    b1 = 0.99332 * b1 + white * 0.0750759;
    b2 = 0.969 * b2 + white * 0.153852;
    b3 = 0.8665 * b3 + white * 0.3104856;
    b4 = 0.55 * b4 + white * 0.5329522;
    b5 = -0.7616 * b5 - white * 0.016898;
    out[i] = (b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362) / 7;
    b6 = white * 0.115926;
  }
  return out;
}

/** The looping two-second noise buffer of an audio context (made once per context). */
export function noiseBuffer(audio, random) {
  let buffer = buffers.get(audio);
  if (!buffer) {
    const length = Math.round(audio.sampleRate * NOISE_SECONDS);
    buffer = audio.createBuffer(1, length, audio.sampleRate);
    buffer.getChannelData(0).set(pinkNoise(length, random));
    buffers.set(audio, buffer);
  }
  return buffer;
}

/** Centre and Q of the band-pass filter for the band [lo, hi]. */
export const band = (lo, hi) => ({ frequency: (lo + hi) / 2, Q: Math.max(0.2, (0.5 * (lo + hi)) / Math.max(1, hi - lo)) });

const quietly = (fn) => {
  try {
    fn();
  } catch {
    /* node already stopped or disconnected */
  }
};

/**
 * Starts a recipe on `audio` → { setVolume(v), stop() }. Pulses run on `timers`
 * ({ setInterval, clearInterval }) and are scheduled on the audio clock.
 */
export function startSynth(audio, recipe, volume, timers, { random = Math.random } = {}) {
  const buffer = noiseBuffer(audio, random);
  const nodes = [];
  const levels = []; // [gain node, level]
  const intervals = [];
  let alive = true;
  let vol = volume;

  const noiseLayer = (level, lo, hi, { at = audio.currentTime, gainValue = level * vol } = {}) => {
    const src = audio.createBufferSource();
    src.buffer = buffer;
    src.loop = true;
    const filter = audio.createBiquadFilter();
    filter.type = "bandpass";
    const b = band(lo, hi);
    filter.frequency.value = b.frequency;
    filter.Q.value = b.Q;
    const gain = audio.createGain();
    gain.gain.value = gainValue;
    src.connect(filter);
    filter.connect(gain);
    gain.connect(audio.destination);
    src.start(at, random() * NOISE_SECONDS);
    return { src, filter, gain };
  };

  const noiseGains = [];
  for (const [level, lo, hi] of recipe.noise || []) {
    const layer = noiseLayer(level, lo, hi);
    nodes.push(layer.src, layer.filter, layer.gain);
    levels.push([layer.gain, level]);
    noiseGains.push(layer.gain);
  }
  for (const [frequency, level] of recipe.tones || []) {
    const osc = audio.createOscillator();
    osc.type = "sine";
    osc.frequency.value = frequency;
    const gain = audio.createGain();
    gain.gain.value = level * vol;
    osc.connect(gain);
    gain.connect(audio.destination);
    osc.start();
    nodes.push(osc, gain);
    levels.push([gain, level]);
  }
  if (recipe.lfo) {
    // A slow sine added to the noise gain: the sound swells and ebbs like waves.
    const [frequency, depth] = recipe.lfo;
    const osc = audio.createOscillator();
    osc.type = "sine";
    osc.frequency.value = frequency;
    const gain = audio.createGain();
    gain.gain.value = depth * vol;
    osc.connect(gain);
    for (const target of noiseGains) gain.connect(target.gain);
    osc.start();
    nodes.push(osc, gain);
    levels.push([gain, depth]);
  }
  for (const [level, lo, hi, every = 2200, length = 520] of recipe.pulses || []) {
    const pulse = () => {
      if (!alive) return;
      const at = audio.currentTime;
      const end = at + length / 1000;
      const layer = noiseLayer(level, lo, hi, { at, gainValue: 0 });
      // A short ramp in and out keeps the pulse free of clicks.
      layer.gain.gain.setValueAtTime(0, at);
      layer.gain.gain.linearRampToValueAtTime(level * vol, Math.min(end, at + 0.02));
      layer.gain.gain.linearRampToValueAtTime(0, end);
      layer.src.stop(end + 0.01);
      layer.src.onended = () => quietly(() => {
        layer.src.disconnect();
        layer.filter.disconnect();
        layer.gain.disconnect();
      });
    };
    intervals.push(timers.setInterval(pulse, every));
  }

  return {
    nodes,
    setVolume(v) {
      vol = v;
      for (const [gain, level] of levels) gain.gain.value = level * v;
    },
    stop() {
      alive = false;
      for (const id of intervals) timers.clearInterval(id);
      for (const node of nodes) {
        if (typeof node.stop === "function") quietly(() => node.stop());
        quietly(() => node.disconnect());
      }
    },
  };
}
