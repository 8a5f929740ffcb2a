// Filling the staff outline's columns that nothing was drawn in.

// Empty columns (-1) take the larger of their nearest filled neighbours, as
// the engraver's own calculation does.
export function fillGaps(values) {
  const n = values.length;
  const out = new Array(n);
  let before = -1;
  for (let i = 0; i < n; i++) {
    if (values[i] >= 0) before = values[i];
    out[i] = values[i] >= 0 ? values[i] : before;
  }
  let after = -1;
  for (let i = n - 1; i >= 0; i--) {
    if (values[i] >= 0) {
      after = values[i];
      continue;
    }
    out[i] = out[i] >= 0 || after >= 0 ? Math.max(out[i], after) : 0;
  }
  return out;
}
