import assert from "node:assert/strict";
import { test } from "node:test";
import { centerX, covers, keyRects, makeLayout } from "./keyboard.js";

test("key centres follow the roll's table", () => {
  const l = makeLayout(36, 4, 700); // 25 px white keys
  const cases = [
    [36, 12.5], // C at half a key
    [37, 25], // C sharp on the boundary
    [40, 62.5], // E
    [41, 87.5], // F
    [42, 100], // F sharp
    [47, 162.5], // B
    [48, 187.5], // next octave's C
  ];
  for (const [midi, x] of cases) assert.equal(centerX(l, midi), x, `midi ${midi}`);
});

test("the layout covers whole octaves from its C", () => {
  const l = makeLayout(48, 3, 630);
  assert.ok(covers(l, 48) && covers(l, 83));
  assert.ok(!covers(l, 47) && !covers(l, 84));
});

test("keys: white ones full size, black ones 0.62 centred on their note", () => {
  const l = makeLayout(36, 4, 700);
  const keys = keyRects(l, 100);
  assert.equal(keys.filter((k) => !k.black).length, 28);
  const black = keys.filter((k) => k.black);
  assert.equal(black.length, 20);
  const cs = black.find((k) => k.midi === 37);
  assert.equal(cs.width, 0.62 * 25);
  assert.equal(cs.x + cs.width / 2, 25);
  assert.equal(cs.height, 62);
});
