import assert from "node:assert/strict";
import { test } from "node:test";
import { centerX, makeLayout } from "./keyboard.js";
import { approach, fingerOffset, handTarget, pressedKeys } from "./pose.js";
import { normalizeTimeline } from "./timeline.js";

const layout = makeLayout(36, 4, 700);

test("thumbs point inwards: the hands mirror", () => {
  assert.deepEqual([1, 2, 3, 4, 5].map((f) => fingerOffset(f, 1)), [-2, -1, 0, 1, 2]);
  assert.deepEqual([1, 2, 3, 4, 5].map((f) => fingerOffset(f, 0)), [2, 1, 0, -1, -2]);
});

test("a sounding note puts its finger over its key and presses it", () => {
  const notes = normalizeTimeline([{ midi: 64, start: 1, dur: 1, hand: 1, finger: 1 }]);
  const pose = handTarget(notes, 1, 1.5, 0, layout);
  assert.equal(pose.playing, true);
  assert.equal(pose.x, centerX(layout, 64) + 2 * layout.whiteWidth);
  assert.deepEqual(pose.press, [1, 0, 0, 0, 0]);
  assert.equal(handTarget(notes, 0, 1.5, 0, layout), null);
});

test("between notes the hand moves to the next one without pressing", () => {
  const notes = normalizeTimeline([{ midi: 60, start: 2, dur: 1, hand: 1, finger: 3 }]);
  const pose = handTarget(notes, 1, 1.5, 0, layout);
  assert.equal(pose.playing, false);
  assert.equal(pose.x, centerX(layout, 60));
  assert.deepEqual(pose.press, [0, 0, 0, 0, 0]);
});

test("the transposition moves hands and pressed keys; keys outside are left out", () => {
  const notes = normalizeTimeline([
    { midi: 60, start: 0, dur: 1, hand: 1, finger: 3 },
    { midi: 83, start: 0, dur: 1, hand: 1, finger: 5 },
  ]);
  const keys = pressedKeys(notes, 0.5, 2, layout);
  assert.deepEqual([...keys.keys()], [62]);
  assert.equal(handTarget(notes, 1, 0.5, 2, layout).x, centerX(layout, 62));
});

test("approach eases towards the target and never overshoots", () => {
  assert.equal(approach(0, 10, 0), 0);
  const v = approach(0, 10, 0.08, 0.08);
  assert.ok(v > 6 && v < 7);
  assert.ok(approach(0, 10, 10) <= 10);
});
