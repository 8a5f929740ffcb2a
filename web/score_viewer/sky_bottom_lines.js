// The engraver learns how far each staff's contents reach above and below
// by drawing every measure on a canvas and reading the pixels back. Here a
// pixel read costs tens of nanoseconds, and the engraver's own way reads a
// fresh full-size canvas per measure (or a 6×6 table of them at once), which
// made up most of the time a score took to draw. This draws each measure at
// a reduced scale into one reused canvas kept for reading, then hands the
// engraver the same kind of result it computes itself, scaled back.
import { CanvasVexFlowBackend, SkyBottomLineCalculator } from "opensheetmusicdisplay";
import { log } from "./bridge.js";
import { columnExtents, fillGaps } from "./column_extents.js";

// Three samples a staff space are all the engraver keeps (10 px a space);
// vertically half a pixel of precision is plenty for spacing staves.
const SCALE_X = 0.4;
const SCALE_Y = 0.5;
const HEIGHT = 300; // px at full scale; the staff is drawn 100 px down
const STAFF_OFFSET = 100;

let surface = null; // { backend, canvas, raw }

function surfaceFor(rules, width, height) {
  if (surface && surface.canvas.width >= width && surface.canvas.height >= height) return surface;
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(width, surface ? surface.canvas.width : 0);
  canvas.height = Math.max(height, surface ? surface.canvas.height : 0);
  // The first context asked for fixes its kind: one kept in memory for reading.
  const raw = canvas.getContext("2d", { willReadFrequently: true });
  const backend = new CanvasVexFlowBackend(rules);
  backend.initializeHeadless(1, 1);
  backend.canvas = canvas;
  backend.renderer = new backend.renderer.constructor(canvas, backend.getVexflowBackendType());
  backend.ctx = backend.renderer.getContext();
  surface = { backend, canvas, raw };
  return surface;
}

function measureLines(rules, measure) {
  measure.PositionAndShape.calculateAbsolutePositionsRecursive(0, 0);
  const stave = measure.getVFStave();
  let width = stave.getWidth();
  if (!(width > 0) && !measure.IsExtraGraphicalMeasure) width = 50;
  width = Math.max(1, Math.floor(width));
  const w = Math.max(1, Math.ceil(width * SCALE_X));
  const h = Math.ceil(HEIGHT * SCALE_Y);
  const { backend, raw } = surfaceFor(rules, w, h);
  const ctx = backend.getContext();
  raw.setTransform(1, 0, 0, 1, 0, 0);
  raw.clearRect(0, 0, w, h);
  raw.setTransform(SCALE_X, 0, 0, SCALE_Y, 0, 0);
  stave.setY(stave.y + STAFF_OFFSET);
  const drawnWidth = stave.getWidth();
  stave.setWidth(width);
  measure.format();
  stave.setWidth(drawnWidth);
  try {
    measure.draw(ctx);
  } catch (e) {
    log("staff outline: a measure could not be drawn: " + e);
  }
  raw.setTransform(1, 0, 0, 1, 0, 0);
  const { top, bottom } = columnExtents(raw.getImageData(0, 0, w, h).data, w, h);
  // Back to full-scale pixels, the unit the engraver's own results use.
  const sky = fillGaps(top).map((y) => y / SCALE_Y);
  const below = fillGaps(bottom).map((y) => (y + 1) / SCALE_Y - 1);
  return { skyLine: sky, bottomLine: below };
}

let installed = false;

// Makes every engraver on the page use the reduced-scale calculation.
export function installFastSkyBottomLines() {
  if (installed) return;
  installed = true;
  SkyBottomLineCalculator.prototype.calculateLines = function () {
    const rules = this.mRules;
    const results = this.StaffLineParent.Measures.map((m) => measureLines(rules, m));
    this.updateLines(results);
  };
}
