// The hands page: two rigged hands over a keyboard, playing the timeline
// the app sends. Every function the app calls exists from the start and
// answers even where WebGL is missing; the app hears "onHandsReady" until
// it calls clearReadyInterval.
import * as THREE from "three";
import { GLTFLoader } from "three/examples/jsm/loaders/GLTFLoader.js";
import { clone as cloneSkinned } from "three/examples/jsm/utils/SkeletonUtils.js";
import { keyRects, makeLayout } from "./keyboard.js";
import { approach, handPlacement, handTarget, pressedKeys, sceneKey, stillSceneKey } from "./pose.js";
import { PlayClock, normalizeTimeline } from "./timeline.js";

const TILT = (50 * Math.PI) / 180;
const ACCENT = 0xf3c969;
const LEFT = 0xc5b6ff;
const FINGERS = ["thumb", "index", "middle", "ring", "pinky"];

function callHandler(name, ...args) {
  const app = window.melodrift;
  if (!app) return Promise.resolve(null);
  return app.callHandler(name, ...args);
}
function log(text) {
  callHandler("onLog", String(text));
}

const state = {
  visible: true,
  layout: makeLayout(36, 4, 1),
  areaHeight: 0,
  keyboardHeight: 100,
  notes: [],
  transpose: 0,
  clock: new PlayClock(),
  renderer: null,
  scene: null,
  camera: null,
  keys: new Map(),
  keyGroup: null,
  template: null,
  hands: [],
  lastFrame: 0,
  offscreen: false,
  down: new Map(),
};

const canvas = document.getElementById("c");

function setUpRenderer() {
  try {
    state.renderer = new THREE.WebGLRenderer({ canvas, alpha: true, antialias: true, preserveDrawingBuffer: true });
    state.renderer.setClearColor(0x000000, 0);
    state.renderer.setPixelRatio(window.devicePixelRatio || 1);
  } catch (e) {
    state.renderer = null;
    log("no WebGL: " + (e && e.message ? e.message : e));
    return;
  }
  state.scene = new THREE.Scene();
  state.scene.add(new THREE.HemisphereLight(0xffffff, 0x303848, 2.2));
  const sun = new THREE.DirectionalLight(0xffffff, 1.6);
  sun.position.set(0.3, 1, 0.6);
  state.scene.add(sun);
  state.camera = new THREE.OrthographicCamera(0, 1, 1, 0, 0.1, 100000);
  state.keyGroup = new THREE.Group();
  state.scene.add(state.keyGroup);
  resize();
}

// World units are page pixels: x across, keys in the y = 0 plane running
// back along -z; the camera looks down at TILT, so a key of depth
// kb / sin(TILT) fills the strip's height on screen.
function resize() {
  const w = Math.max(1, window.innerWidth);
  const h = Math.max(1, window.innerHeight);
  if (state.renderer) state.renderer.setSize(w, h, false);
  canvas.style.width = w + "px";
  canvas.style.height = h + "px";
  state.layout = makeLayout(state.layout.lowMidi, state.layout.octaves, w);
  if (!state.camera) return;
  const d = 5000;
  state.camera.left = 0;
  state.camera.right = w;
  state.camera.bottom = 0;
  state.camera.top = h;
  state.camera.position.set(0, d * Math.sin(TILT), d * Math.cos(TILT));
  state.camera.up.set(0, Math.cos(TILT), -Math.sin(TILT));
  state.camera.lookAt(0, 0, 0);
  state.camera.updateProjectionMatrix();
  buildKeys();
  placeHands();
}

function buildKeys() {
  if (!state.keyGroup) return;
  for (const child of [...state.keyGroup.children]) {
    state.keyGroup.remove(child);
    child.geometry.dispose();
    child.material.dispose();
  }
  state.keys.clear();
  const depth = state.keyboardHeight / Math.sin(TILT);
  for (const k of keyRects(state.layout, depth)) {
    const tall = k.black ? 10 : 6;
    const geo = new THREE.BoxGeometry(Math.max(1, k.width - (k.black ? 0 : 1)), tall, k.height);
    const mat = new THREE.MeshStandardMaterial({ color: k.black ? 0x15181f : 0xf7f3e8, roughness: 0.5 });
    const mesh = new THREE.Mesh(geo, mat);
    mesh.position.set(k.x + k.width / 2, k.black ? tall / 2 : -tall / 2 + 0.5, -depth + k.height / 2);
    mesh.userData = { black: k.black, base: mesh.position.y };
    state.keyGroup.add(mesh);
    state.keys.set(k.midi, mesh);
  }
}

function placeHands() {
  const size = handPlacement(state.layout.whiteWidth, state.keyboardHeight / Math.sin(TILT));
  for (const h of state.hands) {
    h.root.scale.set(h.side === 0 ? -size.across : size.across, size.along, size.along);
  }
}

function addHands() {
  if (!state.template || !state.scene) return;
  for (const h of state.hands) state.scene.remove(h.root);
  state.hands = [0, 1].map((side) => {
    const root = cloneSkinned(state.template);
    root.traverse((o) => {
      if (o.isMesh) {
        o.material = new THREE.MeshStandardMaterial({ color: side === 1 ? 0xe8c3a8 : 0xdcb69c, roughness: 0.65 });
        o.frustumCulled = false;
      }
    });
    const bones = {};
    root.traverse((o) => {
      if (o.isBone) bones[o.name] = o;
    });
    state.scene.add(root);
    const middle = state.layout.lowMidi + 12 * Math.floor(state.layout.octaves / 2);
    const x = (side === 0 ? 0.3 : 0.7) * state.layout.width;
    return { side, root, bones, x, press: [0, 0, 0, 0, 0], middle };
  });
  placeHands();
}

// Poses the hands and keys for time t; true while a hand is still on its
// way to where it should be.
function poseAt(t, dt) {
  const place = handPlacement(state.layout.whiteWidth, state.keyboardHeight / Math.sin(TILT));
  let moving = false;
  for (const h of state.hands) {
    const target = handTarget(state.notes, h.side, t, state.transpose, state.layout);
    if (target) {
      h.x = dt > 0 ? approach(h.x, target.x, dt, 0.09) : target.x;
      if (Math.abs(h.x - target.x) > 0.25) moving = true;
    }
    for (let f = 0; f < 5; f++) {
      const want = target ? target.press[f] : 0;
      h.press[f] = dt > 0 ? approach(h.press[f], want, dt, 0.03) : want;
      if (Math.abs(h.press[f] - want) > 0.005) moving = true;
    }
    h.root.position.set(h.x, place.y, place.z);
    for (let f = 0; f < 5; f++) {
      const bend = 0.25 + 0.45 * h.press[f];
      for (let s = 1; s <= 3; s++) {
        const bone = h.bones[FINGERS[f] + "_" + s];
        if (bone) bone.rotation.x = -bend * (s === 1 ? 1.0 : 0.7);
      }
    }
  }
  const down = pressedKeys(state.notes, t, state.transpose, state.layout);
  state.down = down;
  for (const [midi, mesh] of state.keys) {
    const hand = down.get(midi);
    const lit = hand !== undefined;
    mesh.material.color.setHex(lit ? (hand === 1 ? ACCENT : LEFT) : mesh.userData.black ? 0x15181f : 0xf7f3e8);
    mesh.position.y = mesh.userData.base - (lit ? 2 : 0);
  }
  return moving;
}

function draw(t, dt) {
  if (!state.renderer || !state.scene) return false;
  const moving = poseAt(t, dt);
  state.renderer.render(state.scene, state.camera);
  return moving;
}

// Frames are drawn only while something moves: the clock runs, a hand is on
// its way, or the app changed what is shown. Each frame of this page makes
// the app repaint what lies under it, so an idle page asks for none.
let framePending = false;

function wake() {
  if (framePending || !state.renderer) return;
  framePending = true;
  requestAnimationFrame(frame);
}

function frame(nowMs) {
  framePending = false;
  const now = nowMs / 1000;
  const dt = state.lastFrame ? Math.min(0.05, now - state.lastFrame) : 0;
  state.lastFrame = now;
  const drawing = state.visible && !state.offscreen;
  const moving = drawing && draw(state.clock.position(), dt);
  if (drawing && (moving || state.clock.playing)) wake();
}

function base64ToBuffer(text) {
  const bin = atob(String(text || ""));
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes.buffer;
}

let readyTimer = null;

Object.assign(window, {
  clearReadyInterval() {
    if (readyTimer !== null) clearInterval(readyTimer);
    readyTimer = null;
  },
  loadHandModel(base64) {
    let buffer;
    try {
      buffer = base64ToBuffer(base64);
    } catch (e) {
      log("hand model is not base64: " + e);
      return;
    }
    new GLTFLoader().parse(
      buffer,
      "",
      (gltf) => {
        state.template = gltf.scene;
        addHands();
        wake();
        callHandler("onHandsLoaded");
      },
      (err) => log("hand model failed: " + (err && err.message ? err.message : err)),
    );
  },
  setVisible(on) {
    state.visible = !!on;
    canvas.style.visibility = state.visible ? "visible" : "hidden";
    wake();
  },
  setKeyboardLayout(lowMidi, octaves, areaHeight, keyboardHeight) {
    const lo = Math.round(Number(lowMidi));
    const oc = Math.round(Number(octaves));
    if (!Number.isFinite(lo) || !(oc > 0)) return;
    state.layout = makeLayout(lo, oc, state.layout.width);
    state.areaHeight = Number(areaHeight) || 0;
    state.keyboardHeight = Math.max(0, Number(keyboardHeight) || 0);
    resize();
    wake();
  },
  loadTimeline(list) {
    state.notes = normalizeTimeline(list);
    wake();
  },
  setTranspose(semitones) {
    const n = Math.round(Number(semitones));
    state.transpose = Number.isFinite(n) ? n : 0;
    wake();
  },
  setPlay(on) {
    state.clock.setPlay(on);
    wake();
  },
  syncPosition(seconds) {
    // The app sends the position every 150 ms, paused or not.
    const before = state.clock.position();
    state.clock.sync(seconds);
    if (Math.abs(state.clock.position() - before) > 1e-4) wake();
  },
  initRenderer() {
    state.offscreen = true;
    if (!state.renderer) setUpRenderer();
  },
  handsHaveWebGL() {
    return !!state.renderer;
  },
  renderFrameAt(seconds) {
    const t = Number(seconds) || 0;
    draw(t, 0);
  },
  // Export pictures need only the bottom strip that keys and hands ever
  // cover: drawing and encoding the empty rows above them is most of a
  // frame's cost. The strip is measured on frames at the given times, with
  // room to spare, and the canvas shrinks to it; returns its height.
  fitExportBand(times) {
    if (!state.renderer || !state.camera) return 0;
    const w = Math.max(1, window.innerWidth);
    const h = Math.max(1, window.innerHeight);
    const gl = state.renderer.getContext();
    const pixels = new Uint8Array(w * h * 4);
    let top = Math.ceil(state.keyboardHeight);
    for (const seconds of Array.isArray(times) ? times : []) {
      draw(Number(seconds) || 0, 0);
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
      for (let y = h - 1; y >= top; y--) {
        let seen = false;
        for (let i = y * w * 4 + 3; i < (y + 1) * w * 4; i += 4)
          if (pixels[i] !== 0) {
            seen = true;
            break;
          }
        if (seen) {
          top = y + 1;
          break;
        }
      }
    }
    const band = Math.min(h, Math.ceil(top * 1.25 + 24));
    state.camera.top = band;
    state.camera.updateProjectionMatrix();
    state.renderer.setSize(w, band, false);
    return band;
  },
  // Several frames in one round trip: each drawn and read as a PNG data URL,
  // or "same" for a frame whose scene is that of the frame before it (the
  // one at `before` for the first, drawn by whichever page drew it), which
  // is then neither drawn nor read. The hands are posed for every frame.
  renderFramesAt(times, before) {
    const out = [];
    const list = Array.isArray(times) ? times : [];
    if (!state.renderer || !state.scene) {
      for (const seconds of list) {
        draw(Number(seconds) || 0, 0);
        out.push(canvas.toDataURL("image/png"));
      }
      return out;
    }
    const sides = state.hands.map((h) => h.side);
    let last = Number.isFinite(before) ? stillSceneKey(state.notes, sides, before, state.transpose, state.layout) : null;
    for (const seconds of list) {
      poseAt(Number(seconds) || 0, 0);
      const key = sceneKey(state.hands, state.down);
      if (last !== null && key === last) {
        out.push("same");
        continue;
      }
      state.renderer.render(state.scene, state.camera);
      out.push(canvas.toDataURL("image/png"));
      last = key;
    }
    return out;
  },
});

window.addEventListener("resize", () => {
  resize();
  wake();
});
setUpRenderer();
wake();
callHandler("onHandsReady");
readyTimer = setInterval(() => callHandler("onHandsReady"), 250);
