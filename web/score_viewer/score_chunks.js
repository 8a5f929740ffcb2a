// Long scores are engraved in slices of measures, each by its own engraver,
// so the first systems show at once and the page stays responsive while the
// rest is drawn. Each slice after the first starts with the attributes in
// force there (divisions, key, time, staves, clefs, transposition).
// A small first slice shows soonest. Each slice blocks the page while it is
// drawn and costs about 25 ms of its own, so the later ones are larger: 16
// measures of a piano score take about 0.17 s. The second is small too: on
// a page the first systems do not fill, its top shows below them, and the
// screen is settled only once it is there.
const FIRST_SLICE = 4;
const SMALL_SLICES = 2;
const SLICE = 16;

// Each engraved measure stays in the page with its engraver, about half a
// megabyte of a plain one, so a score far longer than any piece (20,000
// measures reached 5 GB) is engraved up to this many measures and no more;
// playback and the roll are not bound by it.
export const MAX_ENGRAVED_MEASURES = 2000;

const CARRIED = ["divisions", "key", "time", "staves", "clef", "transpose"];

function childrenNamed(el, name) {
  return Array.from(el.children).filter((c) => c.localName === name);
}

// The attributes in force at the start of measure `index` of a part.
function attributesBefore(measures, index) {
  const latest = new Map(); // "name#number" -> element
  for (let i = 0; i < index; i++) {
    for (const attrs of childrenNamed(measures[i], "attributes")) {
      for (const child of attrs.children) {
        if (!CARRIED.includes(child.localName)) continue;
        latest.set(child.localName + "#" + (child.getAttribute("number") || "1"), child);
      }
    }
  }
  return latest;
}

function carriedAttributes(doc, latest) {
  const attrs = doc.createElement("attributes");
  for (const name of CARRIED) {
    for (const [key, el] of latest) {
      if (!key.startsWith(name + "#")) continue;
      const copy = el.cloneNode(true);
      // The metre still counts, but is not printed again mid-score.
      if (name === "time") copy.setAttribute("print-object", "no");
      attrs.appendChild(copy);
    }
  }
  return attrs;
}

// The [start, end) measure ranges engraved of a score of `count` measures.
export function sliceBounds(measuresInScore) {
  const count = Math.min(measuresInScore, MAX_ENGRAVED_MEASURES);
  if (count <= FIRST_SLICE + SLICE) return [[0, count]];
  const bounds = [];
  let start = 0;
  for (let i = 0; i < SMALL_SLICES && count - start >= FIRST_SLICE + SLICE; i++) {
    bounds.push([start, start + FIRST_SLICE]);
    start += FIRST_SLICE;
  }
  while (start < count) {
    let end = Math.min(count, start + SLICE);
    if (count - end < SLICE / 2) end = count; // no tiny last slice
    bounds.push([start, end]);
    start = end;
  }
  return bounds;
}

// [{ start, end, content() }] where content() gives what the engraver loads:
// the text itself for a score drawn in one piece, else the slice's Document
// (built only when asked for, so the first slice is ready soonest). Its
// `measuresInScore` is the score's own count, which the slices may not reach;
// `measuresInScore` given says how many a text the app cut short had.
export function sliceScore(xmlText, measuresInScore = 0) {
  let doc;
  try {
    doc = new DOMParser().parseFromString(xmlText, "application/xml");
  } catch (e) {
    return [{ start: 0, end: 0, content: () => xmlText }];
  }
  const root = doc.documentElement;
  if (!root || root.localName !== "score-partwise" || doc.getElementsByTagName("parsererror").length) {
    return [{ start: 0, end: 0, content: () => xmlText }];
  }
  const parts = childrenNamed(root, "part");
  if (parts.length === 0) return [{ start: 0, end: 0, content: () => xmlText }];
  const measuresOf = parts.map((p) => childrenNamed(p, "measure"));
  const count = measuresOf[0].length;
  const bounds = sliceBounds(count);
  if (bounds.length === 1 && bounds[0][1] === count) return [{ start: 0, end: count, content: () => xmlText }];

  const slices = bounds.map(([start, end], index) => ({ start, end, content: () => {
    const slice = document.implementation.createDocument(null, null, null);
    const top = slice.importNode(root, false);
    slice.appendChild(top);
    for (const child of root.children) {
      if (child.localName === "part") continue;
      if (index > 0 && child.localName === "credit") continue;
      top.appendChild(slice.importNode(child, true));
    }
    parts.forEach((part, p) => {
      const copy = slice.importNode(part, false);
      const measures = measuresOf[p];
      for (let m = start; m < Math.min(end, measures.length); m++) {
        const measure = slice.importNode(measures[m], true);
        if (m === start && index > 0) {
          const carried = slice.importNode(carriedAttributes(doc, attributesBefore(measures, start)), true);
          measure.insertBefore(carried, measure.firstChild);
        }
        copy.appendChild(measure);
      }
      top.appendChild(copy);
    });
    return slice;
  } }));
  slices.measuresInScore = Math.max(count, measuresInScore);
  return slices;
}
