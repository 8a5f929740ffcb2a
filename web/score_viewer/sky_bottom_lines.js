// The engraver learns how far each staff's contents reach above and below
// by drawing every measure on a canvas and reading the pixels back, which
// made up much of the time a score took to draw. This draws each measure
// into a context that only follows the outlines (outline_context.js) and
// hands the engraver the same kind of result it computes itself.
import { CanvasVexFlowBackend, SkyBottomLineCalculator } from "opensheetmusicdisplay";
import { log } from "./bridge.js";
import { OutlineContext } from "./outline_context.js";

// Four samples a staff space (10 px) are more than the engraver keeps.
const SCALE_X = 0.4;
const HEIGHT = 300; // px; the staff is drawn 100 px down, as the engraver does
const STAFF_OFFSET = 100;
const TEXT_CACHE = 2000;

let outline = null;

// Text is the one thing whose outline the drawing commands do not give.
function textMeasurer() {
  const ctx = document.createElement("canvas").getContext("2d");
  const cache = new Map();
  return (font, text, align, baseline) => {
    const key = `${font}|${align}|${baseline}|${text}`;
    let metrics = cache.get(key);
    if (!metrics) {
      ctx.font = font;
      ctx.textAlign = align;
      ctx.textBaseline = baseline;
      metrics = ctx.measureText(text);
      if (cache.size >= TEXT_CACHE) cache.clear();
      cache.set(key, metrics);
    }
    return metrics;
  };
}

// The engraver draws into the browser's own 2D context with its helpers
// (setFont, setLineWidth, openGroup, ...) added on; the outline gets the same.
function outlineContext(rules) {
  if (outline) return outline;
  const ctx = new OutlineContext(textMeasurer());
  const backend = new CanvasVexFlowBackend(rules);
  backend.initializeHeadless(1, 1);
  const drawn = backend.getContext();
  for (const name of Object.keys(drawn)) {
    if (typeof drawn[name] === "function" && !(name in CanvasRenderingContext2D.prototype)) ctx[name] = drawn[name];
  }
  ctx.vexFlowCanvasContext = ctx;
  backend.free();
  outline = ctx;
  return ctx;
}

function measureLines(ctx, measure) {
  measure.PositionAndShape.calculateAbsolutePositionsRecursive(0, 0);
  const stave = measure.getVFStave();
  let width = stave.getWidth();
  if (!(width > 0) && !measure.IsExtraGraphicalMeasure) width = 50;
  width = Math.max(1, Math.floor(width));
  ctx.begin(Math.max(1, Math.ceil(width * SCALE_X)), SCALE_X, HEIGHT);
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
  return ctx.lines();
}

let installed = false;

// Makes every engraver on the page use the outline calculation.
export function installFastSkyBottomLines() {
  if (installed) return;
  installed = true;
  SkyBottomLineCalculator.prototype.calculateLines = function () {
    const ctx = outlineContext(this.mRules);
    const results = this.StaffLineParent.Measures.map((m) => measureLines(ctx, m));
    this.updateLines(results);
  };
}
