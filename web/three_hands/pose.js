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

// What a still frame shows, as text: each hand's place and finger depths
// and the keys held down with their hand. Two frames with the same text are
// the same picture, so the second need not be drawn.
export function sceneKey(hands, down) {
  let key = "";
  for (const h of hands) key += h.x + " " + h.press.join(" ") + "|";
  for (const [midi, hand] of down) key += midi + ":" + hand + " ";
  return key;
}

// The key of the still frame at `t` (posed with no easing) as every page
// draws it, or null when it depends on the page's past: a hand with nothing
// to play near `t` stays wherever that page's hand last was.
export function stillSceneKey(notes, sides, t, transpose, layout) {
  const hands = [];
  for (const side of sides) {
    const target = handTarget(notes, side, t, transpose, layout);
    if (!target) return null;
    hands.push({ x: target.x, press: target.press });
  }
  return sceneKey(hands, pressedKeys(notes, t, transpose, layout));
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

// The hand model, in white-key widths: its wrist edge and its fingertips
// along the key, fingers pointing back (-z).
export const HAND_WRIST_Z = 0.6;
export const HAND_TIP_Z = -3.7;

// Size and place of a hand over keys `whiteWidth` wide and `keyDepth`
// deep (page pixels): across, one finger to a key; along the keys and in
// height, never more than half a key's depth, so the hand lies on the
// keys' back part and the front of every key it plays stays in sight.
export function handPlacement(whiteWidth, keyDepth) {
  const length = HAND_WRIST_Z - HAND_TIP_Z;
  const along = Math.max(0, Math.min(whiteWidth, (0.5 * keyDepth) / length));
  // Fingertips on the part of the key that black keys share too.
  const z = -0.75 * keyDepth - HAND_TIP_Z * along;
  return { across: whiteWidth, along, z, y: 0.9 * along };
}
