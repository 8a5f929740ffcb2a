// The keyboard under the hands, placed exactly as the roll draws its strip:
// whole octaves from a C, equal white keys, black keys on the boundaries.
export const WHITE_SEMITONES = [0, 2, 4, 5, 7, 9, 11];
export const BLACK_SEMITONES = [1, 3, 6, 8, 10];
export const KEY_CENTER_OFFSETS = [0.5, 1.0, 1.5, 2.0, 2.5, 3.5, 4.0, 4.5, 5.0, 5.5, 6.0, 6.5];

export function isBlack(midi) {
  return BLACK_SEMITONES.includes(((midi % 12) + 12) % 12);
}

export function makeLayout(lowMidi, octaves, width) {
  const whiteKeys = octaves * 7;
  return { lowMidi, octaves, width, whiteKeys, whiteWidth: whiteKeys > 0 ? width / whiteKeys : 0 };
}

export function covers(layout, midi) {
  return midi >= layout.lowMidi && midi <= layout.lowMidi + 12 * layout.octaves - 1;
}

// Horizontal centre of a covered note, in pixels from the left edge.
export function centerX(layout, midi) {
  const r = midi - layout.lowMidi;
  const octave = Math.floor(r / 12);
  const pc = ((r % 12) + 12) % 12;
  return (octave * 7 + KEY_CENTER_OFFSETS[pc]) * layout.whiteWidth;
}

// Every key with its rectangle: white keys full height, black keys 0.62 of
// the width and height, centred on their note.
export function keyRects(layout, height) {
  const keys = [];
  const W = layout.whiteWidth;
  for (let i = 0; i < layout.whiteKeys; i++) {
    const midi = layout.lowMidi + Math.floor(i / 7) * 12 + WHITE_SEMITONES[i % 7];
    keys.push({ midi, black: false, x: i * W, width: W, height });
  }
  for (let o = 0; o < layout.octaves; o++) {
    for (const pc of BLACK_SEMITONES) {
      const midi = layout.lowMidi + 12 * o + pc;
      const w = 0.62 * W;
      keys.push({ midi, black: true, x: centerX(layout, midi) - w / 2, width: w, height: 0.62 * height });
    }
  }
  return keys;
}
