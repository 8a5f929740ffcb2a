// How far the drawing in each column of an image reaches, for the staff
// outlines the engraver spaces systems by.

// Per column of an RGBA image: the first and last row with any coverage,
// or -1 where the column is empty.
export function columnExtents(data, width, height) {
  const top = new Int32Array(width).fill(-1);
  const bottom = new Int32Array(width).fill(-1);
  let open = width;
  for (let y = 0; y < height && open > 0; y++) {
    const row = y * width * 4;
    for (let x = 0; x < width; x++) {
      if (top[x] < 0 && data[row + 4 * x + 3] > 0) {
        top[x] = y;
        open--;
      }
    }
  }
  open = width;
  for (let y = height - 1; y >= 0 && open > 0; y--) {
    const row = y * width * 4;
    for (let x = 0; x < width; x++) {
      if (bottom[x] < 0 && data[row + 4 * x + 3] > 0) {
        bottom[x] = y;
        open--;
      }
    }
  }
  return { top, bottom };
}

// Empty columns take the larger of their nearest filled neighbours, as the
// engraver's own calculation does.
export function fillGaps(values) {
  const out = Array.from(values, (v) => (v < 0 ? undefined : v));
  for (let i = 0; i < out.length; i++) {
    if (out[i] !== undefined) continue;
    let before, after;
    for (let j = i - 1; j >= 0; j--) if (values[j] >= 0) { before = values[j]; break; }
    for (let j = i + 1; j < values.length; j++) if (values[j] >= 0) { after = values[j]; break; }
    const known = [before, after].filter((v) => v !== undefined);
    out[i] = known.length ? Math.max(...known) : 0;
  }
  return out;
}
