// Cursor places numbered as the app's timeline numbers them: inside each
// written measure, the distinct onsets of every part, voice and staff (rests
// included, grace notes not), in time order, from 0.
import { Fraction } from "opensheetmusicdisplay";

function hasMainEntry(container) {
  for (const staffEntry of container.StaffEntries) {
    if (!staffEntry) continue;
    for (const ve of staffEntry.VoiceEntries) if (!ve.IsGrace) return true;
  }
  return false;
}

// Per measure: the absolute timestamps (Fractions) of its onsets, ascending.
export function buildOnsetTable(sheet) {
  return sheet.SourceMeasures.map((measure) => {
    const seen = new Map();
    for (const container of measure.VerticalSourceStaffEntryContainers) {
      if (!hasMainEntry(container)) continue;
      const rel = container.Timestamp;
      const key = rel.RealValue;
      if (!seen.has(key)) seen.set(key, Fraction.plus(measure.AbsoluteTimestamp, rel));
    }
    return [...seen.entries()].sort((a, b) => a[0] - b[0]).map((e) => e[1]);
  });
}

// The timestamp of (measure, step), both clamped to what the score holds.
export function onsetTimestamp(sheet, table, measure, step) {
  const count = table.length;
  if (count === 0) return null;
  const m = Math.min(Math.max(0, Math.trunc(measure) || 0), count - 1);
  const onsets = table[m];
  if (onsets.length === 0) return sheet.SourceMeasures[m].AbsoluteTimestamp.clone();
  const s = Math.min(Math.max(0, Math.trunc(step) || 0), onsets.length - 1);
  return onsets[s];
}

// Puts the cursor's iterator on the timestamp: a few steps forward from
// where it stands (the usual case while playing), else a fresh iterator.
export function moveCursorTo(osmd, target) {
  const cursor = osmd.cursor;
  keepCursorPicture(cursor);
  let it = cursor.iterator;
  let found = false;
  if (it && !it.EndReached && it.CurrentSourceTimestamp.lte(target)) {
    for (let i = 0; i <= 64 && !it.EndReached; i++) {
      const ts = it.CurrentSourceTimestamp;
      if (ts.Equals(target)) { found = true; break; }
      if (!ts.lt(target)) break;
      it.moveToNext();
    }
  }
  if (!found) {
    it = osmd.Sheet.MusicPartManager.getIterator(target);
    cursor.iterator = it;
  }
  cursor.update();
}

// The engraver redraws the cursor's picture (a canvas turned into a PNG) at
// every update, since it compares the options with a copy of themselves;
// the picture only changes with the cursor's width or options.
export function keepCursorPicture(cursor) {
  if (!cursor || cursor.keepsPicture) return;
  const redraw = cursor.updateStyle.bind(cursor);
  let drawn = null;
  cursor.updateStyle = (width, options) => {
    const key = JSON.stringify([width, options ?? cursor.cursorOptions]);
    if (key === drawn) return;
    drawn = key;
    redraw(width, options);
  };
  cursor.keepsPicture = true;
}
