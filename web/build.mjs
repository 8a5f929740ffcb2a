// Bundles the pages shown inside the app into assets/.
import { build } from "esbuild";
import { createHash } from "node:crypto";
import { cpSync, mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { writeHandModel } from "./make_hand_model.mjs";

// The score page carries its script inside the page: the app serves each
// request of a page on its busy main thread while a score opens, and one
// request fewer brings the first systems about 40 ms sooner.
const targets = [
  { entry: "score_viewer/main.js", out: "../assets/web/score_viewer.js", html: ["score_viewer/score_viewer.html", "../assets/web/score_viewer.html"], inline: true },
  { entry: "three_hands/main.js", out: "../assets/three_hands/hands.js", html: ["three_hands/index.html", "../assets/three_hands/index.html"] },
];

function fail(message) {
  console.error("build.mjs: " + message);
  process.exit(1);
}

// The page with its one external script put inline, allowed by its hash
// rather than by 'self'.
function inlined(html, script, name) {
  const tag = `<script src="${name}"></script>`;
  if (!html.includes(tag)) fail(`${name}: the page has no ${tag}`);
  if (!html.includes("script-src 'self'")) fail(`${name}: the page's policy has no script-src 'self'`);
  // Either would end or change the script element early.
  if (/<\/script|<!--/i.test(script)) fail(`${name}: the bundle holds text that cannot stand inside a page`);
  const hash = createHash("sha256").update(script, "utf8").digest("base64");
  return html.replace("script-src 'self'", `script-src 'sha256-${hash}'`).replace(tag, () => `<script>${script}</script>`);
}

for (const t of targets) {
  mkdirSync(t.out.substring(0, t.out.lastIndexOf("/")), { recursive: true });
  const result = await build({
    entryPoints: [t.entry],
    bundle: true,
    minify: true,
    format: "iife",
    target: "chrome102",
    outfile: t.out,
    write: !t.inline,
    logLevel: "warning",
  });
  if (t.inline) {
    const name = t.out.substring(t.out.lastIndexOf("/") + 1);
    const html = readFileSync(t.html[0], "utf8");
    writeFileSync(t.html[1], inlined(html, result.outputFiles[0].text, name));
    rmSync(t.out, { force: true }); // an older build's separate script
  } else {
    cpSync(t.html[0], t.html[1]);
  }
}

// The hands page's model is made here, never downloaded.
await writeHandModel("../assets/three_hands/the_hand.glb");
