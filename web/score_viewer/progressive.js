// Draws a long score in two passes so the first systems appear at once:
// first the opening measures, then, after the browser has painted them, the
// whole score. Short scores are drawn in one pass.
const FIRST_PASS_MEASURES = 24;

function nextPaint() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

export async function renderProgressively(osmd, onFirstPass, stillWanted) {
  const total = osmd.Sheet.SourceMeasures.length;
  if (total <= FIRST_PASS_MEASURES * 1.5) {
    osmd.setOptions({ drawUpToMeasureNumber: Number.MAX_SAFE_INTEGER });
    osmd.render();
    onFirstPass();
    return;
  }
  osmd.setOptions({ drawUpToMeasureNumber: FIRST_PASS_MEASURES });
  osmd.render();
  onFirstPass();
  await nextPaint();
  if (!stillWanted()) return;
  osmd.setOptions({ drawUpToMeasureNumber: Number.MAX_SAFE_INTEGER });
  osmd.render();
}
