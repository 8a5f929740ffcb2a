import assert from "node:assert/strict";
import { test } from "node:test";
import { centerX, makeLayout } from "./keyboard.js";
import { HAND_TIP_Z, HAND_WRIST_Z, approach, fingerOffset, handPlacement, handTarget, pressedKeys, sceneKey, stillSceneKey } from "./pose.js";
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

test("a hand lies on the back of the keys it plays, the fronts stay in sight", () => {
  const tilt = (50 * Math.PI) / 180;
  const cases = [
    // name, lowest note, octaves, width, keyboard height
    ["viewer", 36, 4, 700, 100],
    ["session of two octaves", 60, 2, 1600, 160],
    ["zoomed lesson", 60, 1, 1000, 160],
  ];
  for (const [name, low, octaves, width, kb] of cases) {
    const keys = makeLayout(low, octaves, width);
    const depth = kb / Math.sin(tilt);
    const p = handPlacement(keys.whiteWidth, depth);
    assert.equal(p.across, keys.whiteWidth, name + ": one finger to a key");
    const tip = p.z + HAND_TIP_Z * p.along;
    const wrist = p.z + HAND_WRIST_Z * p.along;
    assert.ok(Math.abs(tip + 0.75 * depth) < 1e-9, name + ": fingertips where black keys reach");
    assert.ok(wrist - tip <= 0.5 * depth + 1e-9, name + ": at most half a key long");
    assert.ok(wrist <= -0.2 * depth, name + ": the front fifth of the keys is clear");
    assert.ok(p.along <= keys.whiteWidth, name);
  }
});

test("still frames share a key while nothing changes, and a hand with nothing near has none", () => {
  const notes = normalizeTimeline([
    { midi: 64, start: 1, dur: 1, hand: 1, finger: 1 },
    { midi: 48, start: 1, dur: 2, hand: 0, finger: 5 },
    { midi: 67, start: 2.5, dur: 0.5, hand: 1, finger: 4 },
  ]);
  const key = (t) => stillSceneKey(notes, [0, 1], t, 0, layout);
  // Both held, past the dip at their start: the same picture.
  assert.equal(key(1.2), key(1.5));
  // The dip, a note ending, a new note: each changes the picture.
  assert.notEqual(key(1.02), key(1.5));
  assert.notEqual(key(1.5), key(2.2));
  assert.notEqual(key(2.2), key(2.6));
  // Transposed, the keys held differ.
  assert.notEqual(stillSceneKey(notes, [0, 1], 1.5, 2, layout), key(1.5));
  // After the last notes the hands stay where they were: no key.
  assert.equal(key(4), null);
});

test("a scene's key is the hands' places, depths and the keys held", () => {
  const a = sceneKey([{ x: 10, press: [0, 1, 0, 0, 0] }], new Map([[60, 1]]));
  assert.equal(a, sceneKey([{ x: 10, press: [0, 1, 0, 0, 0] }], new Map([[60, 1]])));
  assert.notEqual(a, sceneKey([{ x: 10.5, press: [0, 1, 0, 0, 0] }], new Map([[60, 1]])));
  assert.notEqual(a, sceneKey([{ x: 10, press: [0, 0.5, 0, 0, 0] }], new Map([[60, 1]])));
  assert.notEqual(a, sceneKey([{ x: 10, press: [0, 1, 0, 0, 0] }], new Map([[60, 0]])));
  assert.notEqual(a, sceneKey([{ x: 10, press: [0, 1, 0, 0, 0] }], new Map()));
});
