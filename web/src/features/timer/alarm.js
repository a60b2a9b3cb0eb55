// Alarm tones synthesised with Web Audio: short notes with an exponential fade.

const NOTE_S = 0.55;
const STEP_S = 0.17;

/** Notes of each alarm: [frequency in Hz or null for a pause, wave]; gain per note. */
export const ALARMS = {
  chime: { gain: 0.22, notes: [[523, "sine"], [659, "sine"], [784, "sine"]] },
  bell: { gain: 0.22, notes: [[880, "sine"], [659, "sine"], [523, "sine"]] },
  digital: { gain: 0.22, notes: [[440, "square"], [null], [440, "square"], [null], [660, "square"]] },
  soft: { gain: 0.14, notes: [[392, "sine"], [523, "sine"]] },
  none: { gain: 0, notes: [] },
};

/** Schedules the alarm `sound` on an AudioContext; returns the number of notes played. */
export function playAlarm(audio, sound) {
  const alarm = ALARMS[sound] || ALARMS.chime;
  if (!audio || !alarm.notes.length) return 0;
  const start = audio.currentTime + 0.02;
  let played = 0;
  alarm.notes.forEach(([freq, wave], index) => {
    if (!freq) return;
    const at = start + index * STEP_S;
    const osc = audio.createOscillator();
    const gain = audio.createGain();
    osc.type = wave;
    osc.frequency.setValueAtTime(freq, at);
    gain.gain.setValueAtTime(alarm.gain, at);
    gain.gain.exponentialRampToValueAtTime(0.0001, at + NOTE_S);
    osc.connect(gain);
    gain.connect(audio.destination);
    osc.start(at);
    osc.stop(at + NOTE_S + 0.02);
    osc.onended = () => {
      try {
        gain.disconnect();
      } catch {
        /* already gone */
      }
    };
    played += 1;
  });
  return played;
}

/**
 * One AudioContext for the page, created or resumed inside a click (browsers only let sound
 * start from a user gesture) and reused for every later alarm.
 */
export function createAudioHolder(win) {
  let audio = null;
  return {
    /** Call from a click handler. */
    wake() {
      const Ctor = win.AudioContext || win.webkitAudioContext;
      if (!Ctor) return null;
      try {
        if (!audio || audio.state === "closed") audio = new Ctor();
        if (audio.state === "suspended") audio.resume().catch(() => {});
      } catch {
        audio = null;
      }
      return audio;
    },
    get: () => audio,
  };
}
