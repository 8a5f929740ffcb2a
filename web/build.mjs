// Bundles the pages shown inside the app into assets/.
import { build } from "esbuild";
import { cpSync, mkdirSync } from "node:fs";

const targets = [
  { entry: "score_viewer/main.js", out: "../assets/web/score_viewer.js", html: ["score_viewer/score_viewer.html", "../assets/web/score_viewer.html"] },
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
