// The score page: engraves a MusicXML score with a cursor and a piano, and
// talks to the app through the global functions below and its handlers.
import { OpenSheetMusicDisplay, TransposeCalculator } from "opensheetmusicdisplay";
import { callHandler, log } from "./bridge.js";
import { buildOnsetTable, moveCursorTo, onsetTimestamp } from "./cursor_steps.js";
import { measureAt } from "./measure_hit.js";
import { Piano } from "./piano.js";
import { captureThumbnailData } from "./thumbnail.js";
import { scoreTitleOf } from "./title.js";
import { renderProgressively } from "./progressive.js";

const container = document.getElementById("score-container");
const scroller = document.getElementById("score-scroll");
const loadingOverlay = document.getElementById("loading-overlay");
const errorOverlay = document.getElementById("error-overlay");
const pianoContainer = document.getElementById("piano-container");
const piano = new Piano(document.getElementById("piano-canvas"));

const osmd = new OpenSheetMusicDisplay(container, {
  backend: "svg",
  autoResize: false,
  autoBeam: false,
  drawTitle: true,
  drawCredits: true,
  followCursor: false,
  pageFormat: "Endless",
  preferredSkyBottomLineBatchCalculatorBackend: 0, // plain: no WebGL needed
  cursorsOptions: [{ type: 0, color: "#F3C969", alpha: 0.55, follow: false }],
});
osmd.TransposeCalculator = new TransposeCalculator();

const state = {
  loaded: false,
  loadSeq: 0,
  onsets: [],
  cursor: { measure: 0, step: 0 },
  transpose: 0,
  zoom: 0.8,
  active: true,
  dirty: false,
  renderedWidth: 0,
};

function showCursorAt(measure, step) {
  state.cursor = { measure, step };
  if (!state.loaded) return;
  const target = onsetTimestamp(osmd.Sheet, state.onsets, measure, step);
  if (!target) return;
  try {
    osmd.cursor.show();
    moveCursorTo(osmd, target);
    if (state.active) scrollCursorIntoView();
  } catch (e) {
    log("setCursor failed: " + e);
  }
}

function scrollCursorIntoView() {
  const el = osmd.cursor.cursorElement;
  if (!el) return;
  const view = scroller.getBoundingClientRect();
  const box = el.getBoundingClientRect();
  if (box.top >= view.top && box.bottom <= view.bottom) return;
  scroller.scrollTop += box.top - view.top - view.height / 4;
}

// Re-lays out the whole score (zoom, width or transposition changed) and
// puts the cursor back where it was.
function renderNow() {
  osmd.Zoom = state.zoom;
  osmd.render();
  state.dirty = false;
  state.renderedWidth = container.clientWidth;
  showCursorAt(state.cursor.measure, state.cursor.step);
}

function rerender() {
  if (!state.loaded) return;
  if (!state.active) {
    state.dirty = true;
    return;
  }
  renderNow();
}

async function loadScore(musicXml) {
  const seq = ++state.loadSeq;
  const xml = String(musicXml ?? "");
  state.loaded = false;
  errorOverlay.hidden = true;
  loadingOverlay.hidden = false;
  piano.clear();
  try {
    await osmd.load(xml, "");
    if (seq !== state.loadSeq) return;
    if (state.transpose !== 0) {
      osmd.Sheet.Transpose = state.transpose;
      osmd.updateGraphic();
    }
    osmd.Zoom = state.zoom;
    state.onsets = buildOnsetTable(osmd.Sheet);
    state.cursor = { measure: 0, step: 0 };
    scroller.scrollTop = 0;
    await renderProgressively(osmd, () => {
      // The first systems are drawn: the app may show the page.
      state.loaded = true;
      loadingOverlay.hidden = true;
      showCursorAt(0, 0);
      callHandler("onScoreLoaded");
    }, () => seq === state.loadSeq);
    if (seq !== state.loadSeq) return;
    state.renderedWidth = container.clientWidth;
    showCursorAt(state.cursor.measure, state.cursor.step);
    callHandler("onTitleReceived", scoreTitleOf(xml));
  } catch (e) {
    if (seq !== state.loadSeq) return;
    log("loadScore failed: " + (e && e.message ? e.message : e));
    state.loaded = false;
    loadingOverlay.hidden = true;
    errorOverlay.textContent = "This score could not be displayed.";
    errorOverlay.hidden = false;
    callHandler("onScoreLoaded");
    callHandler("onTitleReceived", "");
  }
}

function setCursor(measure, step) {
  showCursorAt(Number(measure) || 0, Number(step) || 0);
}

function highlightKey(midi, on) {
  piano.set(Math.trunc(Number(midi)), !!on);
}

function setTranspose(semitones) {
  const n = Math.trunc(Number(semitones) || 0);
  if (n === state.transpose) return;
  state.transpose = n;
  if (!state.loaded) return;
  osmd.Sheet.Transpose = n;
  osmd.updateGraphic();
  renderNow();
}

function setZoomMultiplier(value) {
  const z = Number(value);
  if (!(z > 0) || z === state.zoom) return;
  state.zoom = z;
  rerender();
}

function setViewActive(active) {
  state.active = !!active;
  document.body.classList.toggle("inactive", !state.active);
  if (state.active && state.dirty) renderNow();
}

function setPianoVisible(visible) {
  pianoContainer.hidden = !visible;
  if (visible) piano.requestDraw();
}

function setLandscapeMode(landscape, combined) {
  document.body.classList.toggle("landscape", !!landscape);
  document.body.classList.toggle("combined", !!combined);
  piano.requestDraw();
}

function reset() {
  piano.clear();
  state.cursor = { measure: 0, step: 0 };
  if (!state.loaded) return;
  try {
    osmd.cursor.reset();
    osmd.cursor.show();
  } catch (e) {
    log("reset failed: " + e);
  }
  scroller.scrollTop = 0;
}

async function captureThumbnail(width) {
  let data = "";
  try {
    if (state.loaded) data = await captureThumbnailData(container, width);
  } catch (e) {
    log("captureThumbnail failed: " + e);
  }
  callHandler("onThumbnail", data);
}

// What the cursor stands on, for diagnostics: its measure and the MIDI
// numbers of the sounding notes under it.
function cursorState() {
  if (!state.loaded) return null;
  const it = osmd.cursor.iterator;
  const midis = osmd.cursor
    .NotesUnderCursor()
    .filter((n) => !n.isRest())
    .map((n) => n.halfTone + 12)
    .sort((a, b) => a - b);
  return { measure: it.CurrentMeasureIndex, midis, hidden: osmd.cursor.Hidden };
}

Object.assign(window, {
  loadScore, setCursor, highlightKey, setTranspose, setZoomMultiplier, setViewActive,
  setPianoVisible, setLandscapeMode, reset, captureThumbnail, cursorState,
});

document.addEventListener("keydown", (e) => {
  if (e.code !== "Space" && e.key !== " ") return;
  e.preventDefault();
  if (!e.repeat) callHandler("onSpacePressed");
});

container.addEventListener("click", (e) => {
  if (!state.loaded) return;
  const index = measureAt(osmd, e.clientX, e.clientY);
  if (index >= 0) callHandler("onMeasureSelected", index);
});

document.getElementById("add-page-button").addEventListener("click", () => callHandler("onAddPagePressed"));

let resizeTimer = 0;
new ResizeObserver(() => {
  piano.requestDraw();
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(() => {
    if (state.loaded && Math.abs(container.clientWidth - state.renderedWidth) > 1) rerender();
  }, 120);
}).observe(container);

callHandler("onReady");
