// Where each hand should be and which fingers press, from the notes it
// plays now or next. Plain logic; distances in white-key widths and pixels.
import { centerX, covers } from "./keyboard.js";
import { soundingAt, upcoming } from "./timeline.js";

// A finger's place across the hand, in white-key widths from its middle
// finger: thumbs point inwards, so the hands mirror each other.
export function fingerOffset(finger, hand) {
  const f = Math.min(5, Math.max(1, finger | 0));
  const rightSide = f - 3;
  return hand === 1 ? rightSide : 0 - rightSide;
}

// The wanted pose of one hand at `t`: its centre x, the press depth (0..1)
// of fingers 1 to 5, and whether it plays now.
export function handTarget(notes, hand, t, transpose, layout) {
  const now = soundingAt(notes, t, transpose).filter((n) => n.hand === hand && covers(layout, n.midi));
  const next = now.length ? [] : upcoming(notes, t, hand, 1.0, transpose).filter((n) => covers(layout, n.midi));
  const source = now.length ? now : next;
  const press = [0, 0, 0, 0, 0];
  if (!source.length) return null;
  let sum = 0;
  for (const n of source) sum += centerX(layout, n.midi) - fingerOffset(n.finger, hand) * layout.whiteWidth;
  for (const n of now) {
    // A short dip at the start of each note, held lower while it sounds.
    const age = t - n.start;
    const depth = age < 0.06 ? age / 0.06 : 1;
    press[n.finger - 1] = Math.max(press[n.finger - 1], Math.min(1, Math.max(0, depth)));
  }
  return { x: sum / source.length, press, playing: now.length > 0 };
}

// Moves a value towards its target with a time constant of `tau` seconds.
export function approach(value, target, dt, tau = 0.08) {
  if (!(dt > 0)) return value;
  const k = 1 - Math.exp(-dt / tau);
  return value + (target - value) * k;
}

// Keys held down at `t`, with their hand.
export function pressedKeys(notes, t, transpose, layout) {
  const keys = new Map();
  for (const n of soundingAt(notes, t, transpose)) if (covers(layout, n.midi)) keys.set(n.midi, n.hand);
  return keys;
}
