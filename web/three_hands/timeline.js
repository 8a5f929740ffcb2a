// The notes to play and the clock that plays them. Plain logic, no WebGL.

// Keeps well-formed entries, with durations held to 0.025..16 s and hands
// and fingers filled in, sorted by start.
export function normalizeTimeline(list) {
  if (!Array.isArray(list)) return [];
  const out = [];
  for (const e of list) {
    if (!e || !Number.isFinite(Number(e.midi)) || !Number.isFinite(Number(e.start))) continue;
    const midi = Math.round(Number(e.midi));
    const dur = Math.min(16, Math.max(0.025, Number(e.dur) || 0));
    const hand = e.hand === 0 || e.hand === 1 ? e.hand : midi >= 60 ? 1 : 0;
    const f = Math.round(Number(e.finger));
    const finger = f >= 1 && f <= 5 ? f : 3;
    out.push({ midi, start: Number(e.start), dur, hand, finger });
  }
  out.sort((a, b) => a.start - b.start || a.midi - b.midi);
  return out;
}

// Notes sounding at `t` (both ends inclusive), moved by `transpose`.
export function soundingAt(notes, t, transpose = 0) {
  const out = [];
  for (const n of notes) {
    if (n.start > t) break;
    if (t <= n.start + n.dur) out.push({ ...n, midi: n.midi + transpose });
  }
  return out;
}

// The first notes of `hand` starting after `t` within `horizon` seconds.
export function upcoming(notes, t, hand, horizon = 1.0, transpose = 0) {
  const out = [];
  for (const n of notes) {
    if (n.start <= t || n.hand !== hand) continue;
    if (n.start > t + horizon) break;
    if (out.length && n.start > out[0].start + 1e-6) break;
    out.push({ ...n, midi: n.midi + transpose });
  }
  return out;
}

// A clock set by the app every 150 ms and running in between while playing.
export class PlayClock {
  constructor(now = () => performance.now() / 1000) {
    this.now = now;
    this.playing = false;
    this.base = 0;
    this.baseAt = now();
  }
  position() {
    return this.playing ? this.base + (this.now() - this.baseAt) : this.base;
  }
  setPlay(on) {
    const p = this.position();
    this.playing = !!on;
    this.base = p;
    this.baseAt = this.now();
  }
  sync(seconds) {
    const s = Number(seconds);
    if (!Number.isFinite(s)) return;
    this.base = s;
    this.baseAt = this.now();
  }
}
