// Builds the hand model of the hands page: a palm and five fingers of three
// segments each, skinned to a skeleton (wrist, then <finger>_1.._3), written
// as binary glTF with three's exporter. Units: one white-key width; the
// fingers point along -z, the thumb sits on the -x side (a right hand).
import { mkdirSync, writeFileSync } from "node:fs";
import * as THREE from "three";
import { GLTFExporter } from "three/examples/jsm/exporters/GLTFExporter.js";

// The exporter reads blobs through the browser's FileReader.
if (typeof globalThis.FileReader === "undefined") {
  globalThis.FileReader = class {
    readAsArrayBuffer(blob) {
      blob.arrayBuffer().then((buf) => {
        this.result = buf;
        if (this.onload) this.onload({ target: this });
        if (this.onloadend) this.onloadend({ target: this });
      });
    }
    readAsDataURL(blob) {
      blob.arrayBuffer().then((buf) => {
        this.result = "data:" + (blob.type || "application/octet-stream") + ";base64," + Buffer.from(buf).toString("base64");
        if (this.onload) this.onload({ target: this });
        if (this.onloadend) this.onloadend({ target: this });
      });
    }
  };
}

const FINGERS = [
  // name, x, z of the knuckle, segment lengths, width
  ["thumb", -1.9, -0.6, [0.75, 0.6, 0.5], 0.5],
  ["index", -1.0, -1.6, [0.85, 0.55, 0.45], 0.42],
  ["middle", 0.0, -1.7, [0.95, 0.6, 0.48], 0.44],
  ["ring", 1.0, -1.6, [0.88, 0.55, 0.45], 0.41],
  ["pinky", 1.9, -1.4, [0.7, 0.45, 0.38], 0.36],
];

export function buildHand() {
  const positions = [];
  const normals = [];
  const indices = [];
  const skinIndex = [];
  const skinWeight = [];

  // A box from `min` to `max`, every vertex bound to one bone.
  function box(min, max, bone) {
    const g = new THREE.BoxGeometry(max[0] - min[0], max[1] - min[1], max[2] - min[2]);
    g.translate((min[0] + max[0]) / 2, (min[1] + max[1]) / 2, (min[2] + max[2]) / 2);
    const base = positions.length / 3;
    const p = g.getAttribute("position");
    const n = g.getAttribute("normal");
    for (let i = 0; i < p.count; i++) {
      positions.push(p.getX(i), p.getY(i), p.getZ(i));
      normals.push(n.getX(i), n.getY(i), n.getZ(i));
      skinIndex.push(bone, 0, 0, 0);
      skinWeight.push(1, 0, 0, 0);
    }
    const idx = g.getIndex();
    for (let i = 0; i < idx.count; i++) indices.push(base + idx.getX(i));
  }

  const bones = [];
  const wrist = new THREE.Bone();
  wrist.name = "wrist";
  bones.push(wrist);
  box([-2.2, -0.3, -1.7], [2.2, 0.3, 0.6], 0);

  for (const [name, x, z, lengths, width] of FINGERS) {
    let parent = wrist;
    let at = new THREE.Vector3(x, 0, z);
    let worldZ = z;
    lengths.forEach((len, i) => {
      const bone = new THREE.Bone();
      bone.name = `${name}_${i + 1}`;
      bone.position.copy(i === 0 ? at : new THREE.Vector3(0, 0, -lengths[i - 1]));
      parent.add(bone);
      bones.push(bone);
      const w = width * (1 - 0.08 * i);
      box([x - w / 2, -0.22, worldZ - len + 0.04], [x + w / 2, 0.22, worldZ], bones.length - 1);
      worldZ -= len;
      parent = bone;
    });
    at = null;
  }

  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute("position", new THREE.Float32BufferAttribute(positions, 3));
  geometry.setAttribute("normal", new THREE.Float32BufferAttribute(normals, 3));
  geometry.setAttribute("skinIndex", new THREE.Uint16BufferAttribute(skinIndex, 4));
  geometry.setAttribute("skinWeight", new THREE.Float32BufferAttribute(skinWeight, 4));
  geometry.setIndex(indices);

  const material = new THREE.MeshStandardMaterial({ color: 0xe8c3a8, roughness: 0.65 });
  const mesh = new THREE.SkinnedMesh(geometry, material);
  mesh.name = "hand";
  const root = new THREE.Group();
  root.name = "hand_root";
  root.add(wrist);
  root.add(mesh);
  root.updateMatrixWorld(true);
  mesh.bind(new THREE.Skeleton(bones));
  return root;
}

export async function writeHandModel(outPath) {
  const scene = new THREE.Scene();
  scene.add(buildHand());
  const glb = await new GLTFExporter().parseAsync(scene, { binary: true });
  mkdirSync(outPath.substring(0, outPath.lastIndexOf("/")), { recursive: true });
  writeFileSync(outPath, Buffer.from(glb));
  return glb.byteLength;
}
