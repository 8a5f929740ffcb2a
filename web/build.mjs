// Bundles the pages shown inside the app into assets/.
import { build } from "esbuild";
import { cpSync, mkdirSync } from "node:fs";
import { writeHandModel } from "./make_hand_model.mjs";

const targets = [
  { entry: "score_viewer/main.js", out: "../assets/web/score_viewer.js", html: ["score_viewer/score_viewer.html", "../assets/web/score_viewer.html"] },
  { entry: "three_hands/main.js", out: "../assets/three_hands/hands.js", html: ["three_hands/index.html", "../assets/three_hands/index.html"] },
];

for (const t of targets) {
  mkdirSync(t.out.substring(0, t.out.lastIndexOf("/")), { recursive: true });
  await build({
    entryPoints: [t.entry],
    bundle: true,
    minify: true,
    format: "iife",
    target: "chrome102",
    outfile: t.out,
    logLevel: "warning",
  });
  cpSync(t.html[0], t.html[1]);
}

// The hands page's model is made here, never downloaded.
await writeHandModel("../assets/three_hands/the_hand.glb");
