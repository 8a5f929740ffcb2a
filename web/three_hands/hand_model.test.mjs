import assert from "node:assert/strict";
import { test } from "node:test";
import { buildHand } from "../make_hand_model.mjs";

test("the hand has a wrist and three bones for each of five fingers", () => {
  const root = buildHand();
  const bones = [];
  let mesh = null;
  root.traverse((o) => {
    if (o.isBone) bones.push(o.name);
    if (o.isSkinnedMesh) mesh = o;
  });
  assert.equal(bones.length, 16);
  for (const f of ["thumb", "index", "middle", "ring", "pinky"])
    for (const s of [1, 2, 3]) assert.ok(bones.includes(`${f}_${s}`), `${f}_${s}`);
  assert.ok(mesh);
  assert.equal(mesh.skeleton.bones.length, 16);
  const skin = mesh.geometry.getAttribute("skinIndex");
  for (let i = 0; i < skin.count; i++) assert.ok(skin.getX(i) < 16);
});
