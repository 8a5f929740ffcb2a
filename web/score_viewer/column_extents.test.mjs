import assert from "node:assert/strict";
import { test } from "node:test";
import { columnExtents, fillGaps } from "./column_extents.js";

// A width×height RGBA image with alpha set where `ink` says so.
function image(rows) {
  const height = rows.length;
  const width = rows[0].length;
  const data = new Uint8ClampedArray(width * height * 4);
  rows.forEach((row, y) => [...row].forEach((c, x) => (data[(y * width + x) * 4 + 3] = c === "#" ? 255 : c === "+" ? 1 : 0)));
  return { data, width, height };
}

test("each column reports its first and last covered row", () => {
  const { data, width, height } = image([
    "..#..",
    ".....",
    "#+...",
    "...#.",
    ".#...",
  ]);
  const { top, bottom } = columnExtents(data, width, height);
  // Faint coverage counts: a thin stem at reduced scale is only partly drawn.
  assert.deepEqual([...top], [2, 2, 0, 3, -1]);
  assert.deepEqual([...bottom], [2, 4, 0, 3, -1]);
});

test("empty columns take the larger neighbour, as the engraver does", () => {
  assert.deepEqual(fillGaps([3, -1, 5]), [3, 5, 5]);
  assert.deepEqual(fillGaps([-1, -1, 4, -1]), [4, 4, 4, 4]);
  assert.deepEqual(fillGaps([-1, -1]), [0, 0]);
  assert.deepEqual(fillGaps(Int32Array.from([7])), [7]);
});
