import assert from "node:assert/strict";
import { test } from "node:test";
import { PlayClock, normalizeTimeline, soundingAt, upcoming } from "./timeline.js";

test("entries are checked, held and filled in", () => {
  const notes = normalizeTimeline([
    { midi: 64, start: 1, dur: 20, hand: 1, finger: 3 },
    { midi: 59, start: 0, dur: 0 },
    { midi: "x", start: 0 },
    null,
    { midi: 60, start: 0.5, dur: 0.5, finger: 9 },
  ]);
  assert.deepEqual(notes, [
    { midi: 59, start: 0, dur: 0.025, hand: 0, finger: 3 },
    { midi: 60, start: 0.5, dur: 0.5, hand: 1, finger: 3 },
    { midi: 64, start: 1, dur: 16, hand: 1, finger: 3 },
  ]);
  assert.deepEqual(normalizeTimeline("nope"), []);
});

test("sounding notes include both ends and carry the transposition", () => {
  const notes = normalizeTimeline([{ midi: 60, start: 1, dur: 1, hand: 1 }]);
  assert.equal(soundingAt(notes, 0.99).length, 0);
  assert.equal(soundingAt(notes, 1).length, 1);
  assert.equal(soundingAt(notes, 2).length, 1);
  assert.equal(soundingAt(notes, 2.01).length, 0);
  assert.equal(soundingAt(notes, 1.5, 3)[0].midi, 63);
});

test("upcoming gives the next chord of one hand within the horizon", () => {
  const notes = normalizeTimeline([
    { midi: 48, start: 0.5, dur: 1, hand: 0 },
    { midi: 64, start: 0.5, dur: 1, hand: 1 },
    { midi: 67, start: 0.5, dur: 1, hand: 1 },
    { midi: 72, start: 0.9, dur: 1, hand: 1 },
  ]);
  assert.deepEqual(upcoming(notes, 0, 1).map((n) => n.midi), [64, 67]);
  assert.deepEqual(upcoming(notes, 0, 0).map((n) => n.midi), [48]);
  assert.deepEqual(upcoming(notes, 0, 1, 0.2), []);
});

test("the clock runs only while playing and follows each sync", () => {
  let now = 10;
  const clock = new PlayClock(() => now);
  clock.sync(2);
  now = 11;
  assert.equal(clock.position(), 2);
  clock.setPlay(true);
  now = 11.5;
  assert.equal(clock.position(), 2.5);
  clock.sync(4);
  now = 12;
  assert.equal(clock.position(), 4.5);
  clock.setPlay(false);
  now = 20;
  assert.equal(clock.position(), 4.5);
  clock.sync("bad");
  assert.equal(clock.position(), 4.5);
});
