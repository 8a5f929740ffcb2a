import assert from "node:assert/strict";
import { test } from "node:test";
import { MAX_ENGRAVED_MEASURES, sliceBounds } from "./score_chunks.js";

// Every measure from 0 to the end exactly once, in order.
function assertContiguous(bounds, end) {
  assert.equal(bounds[0][0], 0);
  for (let i = 1; i < bounds.length; i++) assert.equal(bounds[i][0], bounds[i - 1][1]);
  assert.equal(bounds[bounds.length - 1][1], end);
}

test("a score of any real length is engraved whole, in slices", () => {
  for (const count of [1, 20, 21, 36, 300, 1999, MAX_ENGRAVED_MEASURES]) {
    const bounds = sliceBounds(count);
    assertContiguous(bounds, count);
    assert.ok(bounds.every(([s, e]) => e > s), `${count}: an empty slice`);
  }
});

test("a score far longer than any piece is engraved up to the bound only", () => {
  for (const count of [MAX_ENGRAVED_MEASURES + 1, 20000, 1000000]) {
    const bounds = sliceBounds(count);
    assertContiguous(bounds, MAX_ENGRAVED_MEASURES);
    assert.ok(bounds.length <= MAX_ENGRAVED_MEASURES / 8, `${count}: ${bounds.length} slices`);
  }
});
