// The score page: engraves a MusicXML score with a cursor and a piano, and
// talks to the app through the global functions below and its handlers.
import { callHandler, log } from "./bridge.js";
import { moveCursorTo, onsetTimestamp } from "./cursor_steps.js";
import { Engraving } from "./engraving.js";
import { measureAt } from "./measure_hit.js";
import { Piano } from "./piano.js";
import { afterPresented } from "./presented.js";
import { captureThumbnailData } from "./thumbnail.js";
import { scoreTitleOf } from "./title.js";

const container = document.getElementById("score-container");
const scroller = document.getElementById("score-scroll");
const loadingOverlay = document.getElementById("loading-overlay");
const errorOverlay = document.getElementById("error-overlay");
const pianoContainer = document.getElementById("piano-container");
const piano = new Piano(document.getElementById("piano-canvas"));
const engraving = new Engraving(container);

const state = {
  loaded: false,
  loadSeq: 0,
  cursor: { measure: 0, step: 0 },
  cursorSlice: null,
  settings: { transpose: 0, zoom: 0.8 },
  active: true,
  dirty: false,
  renderedWidth: 0,
  opening: false, // from loadScore until the view's systems are drawn
};

// The scroll bar shows while the score scrolls, and a moment after.
const kScrollBarShownMs = 900;
let scrollBarTimer = 0;
// Not for the scroll the page makes to its cursor while a score opens: the
// bar would show, and change as the rest of the score arrives, on a page
// the reader has not moved.
let quietScroll = false;
scroller.addEventListener("scroll", () => {
  if (quietScroll) {
    quietScroll = false;
    return;
  }
  scroller.classList.add("scrolling");
  clearTimeout(scrollBarTimer);
  scrollBarTimer = setTimeout(() => scroller.classList.remove("scrolling"), kScrollBarShownMs);
}, { passive: true });

// Loads and redraws under way, and a width change waiting to redraw.
let engravingWork = 0;
let resizePending = false;
function tracked(promise) {
  engravingWork++;
  return Promise.resolve(promise).finally(() => engravingWork--);
}

// Whether the page shows the whole score engraved for the current settings
// (or its error): a picture taken before that misses part of the score.
function engravingSettled() {
  if (!errorOverlay.hidden) return true;
  // A pending size check draws again only for a new width: a column that
  // just grew taller as its slices arrived is settled.
  const widthChanged = Math.abs(container.clientWidth - state.renderedWidth) > 1;
  return state.loaded && engravingWork === 0 && !(resizePending && widthChanged) && !state.dirty &&
    engraving.slices.every((s) => s.drawn && s.transpose === state.settings.transpose);
}

function clampMeasure(measure) {
  const n = engraving.measureCount;
  return Math.min(Math.max(0, Math.trunc(measure) || 0), Math.max(0, n - 1));
}

function showCursorAt(measure, step) {
  state.cursor = { measure, step };
  if (!state.loaded) return;
  const slice = engraving.sliceOf(clampMeasure(measure));
  if (!slice || !slice.drawn) return; // shown when its slice is drawn
  const local = clampMeasure(measure) - slice.start;
  const target = onsetTimestamp(slice.osmd.Sheet, slice.onsets, local, step);
  if (!target) return;
  try {
    if (state.cursorSlice && state.cursorSlice !== slice) state.cursorSlice.osmd.cursor.hide();
    state.cursorSlice = slice;
    slice.osmd.cursor.show();
    moveCursorTo(slice.osmd, target);
    if (state.active) scrollCursorIntoView(slice);
  } catch (e) {
    log("setCursor failed: " + e);
  }
}

function scrollCursorIntoView(slice) {
  const el = slice.osmd.cursor.cursorElement;
  if (!el) return;
  const view = scroller.getBoundingClientRect();
  const box = el.getBoundingClientRect();
  if (box.top >= view.top && box.bottom <= view.bottom) return;
  const before = scroller.scrollTop;
  scroller.scrollTop += box.top - view.top - view.height / 4;
  if (state.opening && scroller.scrollTop !== before) quietScroll = true;
}

// Puts the cursor back once the slice it stands in is drawn again.
function afterSliceDrawn(slice) {
  if (slice === engraving.sliceOf(clampMeasure(state.cursor.measure))) {
    if (state.cursorSlice === slice) state.cursorSlice = null;
    showCursorAt(state.cursor.measure, state.cursor.step);
  }
}

async function redraw() {
  if (!state.loaded) return;
  if (!state.active) {
    state.dirty = true;
    return;
  }
  state.dirty = false;
  state.renderedWidth = container.clientWidth;
  state.cursorSlice = null;
  await tracked(engraving.redraw(state.settings, afterSliceDrawn));
}

// Whether a drawn slice reaches below what the score's view shows.
function endsBelowView(slice) {
  return slice.div.getBoundingClientRect().bottom >= scroller.getBoundingClientRect().bottom;
}

// `measuresInScore`: given when the app sent only the measures engraved.
async function loadScore(musicXml, measuresInScore = 0) {
  const seq = ++state.loadSeq;
  const xml = String(musicXml ?? "");
  state.loaded = false;
  state.cursorSlice = null;
  errorOverlay.hidden = true;
  loadingOverlay.hidden = false;
  piano.clear();
  scroller.scrollTop = 0;
  state.cursor = { measure: 0, step: 0 };
  state.opening = true;
  try {
    const done = await tracked(engraving.load(xml, state.settings, (slice, index, inView) => {
      if (index === 0) {
        state.loaded = true;
        loadingOverlay.hidden = true;
        document.body.classList.add("has-score");
      }
      afterSliceDrawn(slice);
      if (!inView) return undefined;
      state.opening = false;
      // The app shows the page only once its first systems are on screen:
      // until then it would show the empty page.
      return afterPresented().then(() => {
        if (seq === state.loadSeq) callHandler("onScoreLoaded");
      });
    }, endsBelowView, Number(measuresInScore) || 0));
    if (!done || seq !== state.loadSeq) return;
    state.renderedWidth = container.clientWidth;
    // Once the last systems are on screen too: the app may take a picture.
    await afterPresented();
    if (seq !== state.loadSeq) return;
    callHandler("onTitleReceived", scoreTitleOf(xml));
  } catch (e) {
    if (seq !== state.loadSeq) return;
    log("loadScore failed: " + (e && e.message ? e.message : e));
    engraving.clear();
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
  if (n === state.settings.transpose) return;
  state.settings.transpose = n;
  // Slices drawn while the rest still loads are drawn again too.
  if (engraving.slices.some((s) => s.loaded)) {
    state.dirty = false;
    state.cursorSlice = null;
    return tracked(engraving.redraw(state.settings, afterSliceDrawn));
  }
}

function setZoomMultiplier(value) {
  const z = Number(value);
  if (!(z > 0) || z === state.settings.zoom) return;
  state.settings.zoom = z;
  return redraw();
}

function setViewActive(active) {
  state.active = !!active;
  document.body.classList.toggle("inactive", !state.active);
  if (state.active && state.dirty) redraw();
}

// The program draws its own keyboard strip under the page whenever it asks
// for the piano, so the page's piano stays hidden: two keyboards would
// stand one above the other.
function setPianoVisible() {
  pianoContainer.hidden = true;
}

function setLandscapeMode(landscape, combined) {
  document.body.classList.toggle("landscape", !!landscape);
  document.body.classList.toggle("combined", !!combined);
  piano.requestDraw();
}

function reset() {
  piano.clear();
  showCursorAt(0, 0);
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
  const slice = state.cursorSlice;
  if (!state.loaded || !slice) return null;
  const cursor = slice.osmd.cursor;
  const midis = cursor
    .NotesUnderCursor()
    .filter((n) => !n.isRest())
    .map((n) => n.halfTone + 12)
    .sort((a, b) => a - b);
  return {
    measure: slice.start + cursor.iterator.CurrentMeasureIndex,
    midis,
    hidden: cursor.Hidden,
    measureCount: engraving.measureCount,
    slices: engraving.slices.length,
    drawnSlices: engraving.slices.filter((s) => s.drawn).length,
  };
}

// Where the cursor stands at each of the places ([measure, step]), as
// [left, top, width, height] in page pixels from the top left of the
// scrolled score (null where it shows nothing), with where the score's view
// lies in the page, measured in one go without scrolling. The
// cursor is hidden after, so a picture of the page shows the music only and
// the video draws its cursor over such pictures.
function cursorBoxes(places) {
  const active = state.active;
  state.active = false; // measuring never scrolls
  const view = scroller.getBoundingClientRect();
  const boxes = [];
  try {
    for (const [measure, step] of places) {
      showCursorAt(Number(measure) || 0, Number(step) || 0);
      const el = state.cursorSlice && state.cursorSlice.osmd.cursor.cursorElement;
      const box = el && !el.hidden && el.style.display !== "none" ? el.getBoundingClientRect() : null;
      boxes.push(box && box.height > 0
        ? [box.left - view.left, box.top - view.top + scroller.scrollTop, box.width, box.height]
        : null);
    }
  } finally {
    state.active = active;
    if (state.cursorSlice) state.cursorSlice.osmd.cursor.hide();
  }
  return { left: view.left, top: view.top, width: scroller.clientWidth, height: scroller.clientHeight,
    scrollHeight: scroller.scrollHeight, pageWidth: window.innerWidth, boxes };
}

// Scrolls the score to `top` page pixels; answers where it stands.
function scrollScoreTo(top) {
  scroller.scrollTop = Math.max(0, Number(top) || 0);
  return scroller.scrollTop;
}

Object.assign(window, {
  loadScore, setCursor, highlightKey, setTranspose, setZoomMultiplier, setViewActive,
  setPianoVisible, setLandscapeMode, reset, captureThumbnail, cursorState, engravingSettled,
  cursorBoxes, scrollScoreTo,
});

document.addEventListener("keydown", (e) => {
  if (e.code !== "Space" && e.key !== " ") return;
  e.preventDefault();
  if (!e.repeat) callHandler("onSpacePressed");
});

container.addEventListener("click", (e) => {
  if (!state.loaded) return;
  for (const slice of engraving.slices) {
    if (!slice.drawn || !slice.div.contains(e.target)) continue;
    const index = measureAt(slice.osmd, e.clientX, e.clientY);
    if (index >= 0) callHandler("onMeasureSelected", slice.start + index);
    return;
  }
});

document.getElementById("add-page-button").addEventListener("click", () => callHandler("onAddPagePressed"));
// A practice session's page: the score cannot grow from there.
if (location.hash === "#practice") document.getElementById("add-page-container").style.display = "none";

let resizeTimer = 0;
new ResizeObserver(() => {
  piano.requestDraw();
  clearTimeout(resizeTimer);
  resizePending = true;
  resizeTimer = setTimeout(() => {
    resizePending = false;
    if (state.loaded && Math.abs(container.clientWidth - state.renderedWidth) > 1) redraw();
  }, 120);
}).observe(container);

callHandler("onReady");
