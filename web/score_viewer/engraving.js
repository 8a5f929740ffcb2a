// The engraved score as a column of slices, each drawn by its own engraver
// (see score_chunks.js). Measure numbers here are the score's own, 0-based.
import { OpenSheetMusicDisplay, TransposeCalculator } from "opensheetmusicdisplay";
import { buildOnsetTable } from "./cursor_steps.js";
import { sliceScore } from "./score_chunks.js";
import { installFastSkyBottomLines } from "./sky_bottom_lines.js";

const CURSOR = [{ type: 0, color: "#F3C969", alpha: 0.55, follow: false }];

function optionsFor(index, last) {
  const first = index === 0;
  return {
    backend: "svg",
    autoResize: false,
    autoBeam: false,
    drawTitle: first,
    drawSubtitle: first,
    drawComposer: first,
    drawLyricist: first,
    drawCredits: first,
    drawPartNames: first,
    useXMLMeasureNumbers: true,
    stretchLastSystemLine: !last,
    followCursor: false,
    pageFormat: "Endless",
    preferredSkyBottomLineBatchCalculatorBackend: 0, // plain: no WebGL needed
    skyBottomLineBatchMinMeasures: Infinity, // measure by measure, see sky_bottom_lines.js
    cursorsOptions: CURSOR,
  };
}

// Lets the browser paint what is drawn and run waiting calls. Hidden pages
// get no animation frames, so a short timer stands in for them.
function nextTurn() {
  return new Promise((resolve) => {
    let done = false;
    const go = () => {
      if (done) return;
      done = true;
      setTimeout(resolve, 0);
    };
    requestAnimationFrame(go);
    setTimeout(go, 50);
  });
}

export class Engraving {
  constructor(host) {
    installFastSkyBottomLines();
    this.host = host;
    this.slices = [];
    this.measureCount = 0;
    this.notice = null;
    // A newer load ends an older one; a newer redraw ends an older redraw
    // but never a load, which goes on drawing with the current settings.
    this.loadSeq = 0;
    this.drawSeq = 0;
  }

  clear() {
    this.loadSeq++;
    this.drawSeq++;
    for (const s of this.slices) s.div.remove();
    this.host.classList.remove("growing");
    if (this.notice) this.notice.remove();
    this.notice = null;
    this.slices = [];
    this.measureCount = 0;
  }

  // Loads and draws the score slice by slice; onSliceDrawn(slice, index,
  // inView) runs after each, and the next slice waits for the promise it may
  // return. The slices the view shows at first are drawn in one go, with no
  // frame between them: inView is true once, for the last of them, when
  // what the view shows is drawn. reachesBelow(slice) says whether a drawn
  // slice ends below the view. Returns false when a newer load or draw took
  // over.
  async load(xml, settings, onSliceDrawn, reachesBelow = () => true, measuresInScore = 0) {
    this.clear();
    const seq = this.loadSeq;
    const parts = sliceScore(xml, measuresInScore);
    for (let i = 0; i < parts.length; i++) {
      const div = document.createElement("div");
      div.className = "score-slice";
      this.host.appendChild(div);
      const osmd = new OpenSheetMusicDisplay(div, optionsFor(i, i === parts.length - 1));
      osmd.TransposeCalculator = new TransposeCalculator();
      // Slices stack into one column: no page margins where they meet.
      const rules = osmd.EngravingRules;
      if (i > 0) rules.PageTopMargin = rules.PageTopMarginNarrow = 0;
      if (i < parts.length - 1) rules.PageBottomMargin = 0;
      this.slices.push({ start: parts[i].start, end: parts[i].end, content: parts[i].content, osmd, div,
        onsets: [], loaded: false, drawn: false });
    }
    // Until the last slice is in, the sheet reaches below the view: its foot
    // showing under the first systems and then moving down out of sight
    // would be the one thing on screen still changing.
    this.host.classList.toggle("growing", this.slices.length > 1);
    let viewDrawn = false;
    for (let i = 0; i < this.slices.length; i++) {
      if (viewDrawn) await nextTurn();
      if (seq !== this.loadSeq) return false;
      const slice = this.slices[i];
      await slice.osmd.load(slice.content(), "");
      if (seq !== this.loadSeq) return false;
      slice.loaded = true;
      slice.transpose = 0;
      const count = slice.osmd.Sheet.SourceMeasures.length;
      if (i === 0 && this.slices.length === 1) slice.end = count;
      this.measureCount = Math.max(this.measureCount, slice.start + count);
      slice.onsets = buildOnsetTable(slice.osmd.Sheet);
      await this.draw(slice, settings);
      if (seq !== this.loadSeq) return false;
      const completesView = !viewDrawn && (i === this.slices.length - 1 || reachesBelow(slice));
      viewDrawn = viewDrawn || completesView;
      await onSliceDrawn(slice, i, completesView);
    }
    this.host.classList.remove("growing");
    const inScore = parts.measuresInScore;
    if (inScore > this.measureCount) {
      // Said under the last system, so a reader knows the sheet ends early.
      this.notice = document.createElement("div");
      this.notice.className = "score-shortened";
      this.notice.textContent = `The sheet shows the first ${this.measureCount.toLocaleString("en")} ` +
        `of ${inScore.toLocaleString("en")} measures; playback plays them all.`;
      this.host.appendChild(this.notice);
    }
    return true;
  }

  // One drawing of a slice at a time: a reload for a transposition must not
  // meet another drawing of the same engraver.
  draw(slice, settings) {
    const wanted = { ...settings };
    const run = (slice.drawing || Promise.resolve()).catch(() => {}).then(() => this.drawNow(slice, wanted));
    slice.drawing = run;
    return run;
  }

  async drawNow(slice, settings) {
    const osmd = slice.osmd;
    if (!osmd.Sheet) return; // not loaded yet: drawn when it is
    if (slice.transpose !== settings.transpose) {
      slice.drawn = false;
      // Transposing a transposed sheet again leaves stray accidentals (and
      // the key changed in place): each offset is engraved from the original.
      if (slice.transpose !== 0) {
        await osmd.load(slice.content(), "");
        slice.onsets = buildOnsetTable(osmd.Sheet);
        slice.transpose = 0;
      }
      if (settings.transpose !== 0) {
        osmd.Sheet.Transpose = settings.transpose;
        osmd.updateGraphic();
      }
      slice.transpose = settings.transpose;
    }
    osmd.Zoom = settings.zoom;
    osmd.render();
    slice.drawn = true;
  }

  // Draws the loaded slices again (zoom, width or transposition changed);
  // slices still loading are drawn with the new settings when they arrive.
  async redraw(settings, onSliceDrawn) {
    const seq = ++this.drawSeq;
    const loadSeq = this.loadSeq;
    for (let i = 0; i < this.slices.length; i++) {
      if (i > 0) await nextTurn();
      if (seq !== this.drawSeq || loadSeq !== this.loadSeq) return false;
      const slice = this.slices[i];
      if (!slice.loaded) continue;
      await this.draw(slice, settings);
      if (seq !== this.drawSeq || loadSeq !== this.loadSeq) return false;
      onSliceDrawn(slice, i);
    }
    return true;
  }

  sliceOf(measure) {
    if (this.slices.length === 0) return null;
    for (const s of this.slices) if (measure < s.end) return s;
    return this.slices[this.slices.length - 1];
  }
}
