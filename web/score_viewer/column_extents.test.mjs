import assert from "node:assert/strict";
import { test } from "node:test";
import { fillGaps } from "./column_extents.js";

test("empty columns take the larger neighbour, as the engraver does", () => {
  assert.deepEqual(fillGaps([3, -1, 5]), [3, 5, 5]);
  assert.deepEqual(fillGaps([-1, -1, 4, -1]), [4, 4, 4, 4]);
  assert.deepEqual(fillGaps([2, -1, -1, -1, 6, -1, 1]), [2, 6, 6, 6, 6, 6, 1]);
  assert.deepEqual(fillGaps([-1, -1]), [0, 0]);
  assert.deepEqual(fillGaps(Int32Array.from([7])), [7]);
});
