// A Web Audio double that records the graph: every node made, its settings, what it connects to,
// when sources start and stop.

class FakeParam {
  constructor(value = 0) {
    this.value = value;
    this.events = [];
    this.inputs = [];
  }
  setValueAtTime(v, t) {
    this.value = v;
    this.events.push({ type: "setValueAtTime", v, t });
    return this;
  }
  linearRampToValueAtTime(v, t) {
    this.events.push({ type: "linearRampToValueAtTime", v, t });
    return this;
  }
  exponentialRampToValueAtTime(v, t) {
    this.events.push({ type: "exponentialRampToValueAtTime", v, t });
    return this;
  }
  setTargetAtTime(v, t, c) {
    this.events.push({ type: "setTargetAtTime", v, t, c });
    return this;
  }
  cancelScheduledValues(t) {
    this.events.push({ type: "cancelScheduledValues", t });
    return this;
  }
}

class FakeNode {
  constructor(ctx, kind) {
    this.context = ctx;
    this.kind = kind;
    this.connectedTo = [];
    this.disconnected = false;
    ctx.nodes.push(this);
  }
  connect(target) {
    this.connectedTo.push(target);
    if (target instanceof FakeParam) target.inputs.push(this);
    return target;
  }
  disconnect() {
    this.disconnected = true;
    this.connectedTo = [];
  }
}

class FakeSource extends FakeNode {
  constructor(ctx, kind) {
    super(ctx, kind);
    this.startedAt = null;
    this.stoppedAt = null;
    this.onended = null;
  }
  start(when = 0, offset = 0) {
    this.startedAt = when;
    this.offset = offset;
  }
  stop(when = 0) {
    this.stoppedAt = when;
  }
}

export class FakeAudioContext {
  constructor({ sampleRate = 8000 } = {}) {
    this.sampleRate = sampleRate;
    this.currentTime = 0;
    this.state = "running";
    this.nodes = [];
    this.destination = new FakeNode(this, "destination");
  }
  get oscillators() {
    return this.nodes.filter((n) => n.kind === "oscillator");
  }
  get gains() {
    return this.nodes.filter((n) => n.kind === "gain");
  }
  get filters() {
    return this.nodes.filter((n) => n.kind === "biquad");
  }
  get sources() {
    return this.nodes.filter((n) => n.kind === "buffer-source");
  }
  createOscillator() {
    const n = new FakeSource(this, "oscillator");
    n.type = "sine";
    n.frequency = new FakeParam(440);
    return n;
  }
  createGain() {
    const n = new FakeNode(this, "gain");
    n.gain = new FakeParam(1);
    return n;
  }
  createBiquadFilter() {
    const n = new FakeNode(this, "biquad");
    n.type = "lowpass";
    n.frequency = new FakeParam(350);
    n.Q = new FakeParam(1);
    return n;
  }
  createBufferSource() {
    const n = new FakeSource(this, "buffer-source");
    n.buffer = null;
    n.loop = false;
    return n;
  }
  createBuffer(channels, length, sampleRate) {
    const data = Array.from({ length: channels }, () => new Float32Array(length));
    return { numberOfChannels: channels, length, sampleRate, duration: length / sampleRate, getChannelData: (c) => data[c] };
  }
  resume() {
    this.state = "running";
    return Promise.resolve();
  }
  close() {
    this.state = "closed";
    return Promise.resolve();
  }
}
