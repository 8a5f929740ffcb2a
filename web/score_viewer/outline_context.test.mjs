import assert from "node:assert/strict";
import { test } from "node:test";
import { OutlineContext, fillGaps, isInvisibleStyle } from "./outline_context.js";

// Text 6 px wide per letter, 7 px above the baseline and 2 below.
function fakeMeasure(font, text) {
  return { width: 6 * text.length, actualBoundingBoxLeft: 0, actualBoundingBoxRight: 6 * text.length,
    actualBoundingBoxAscent: 7, actualBoundingBoxDescent: 2 };
}

function context(columns, columnScale = 1, height = 100) {
  const ctx = new OutlineContext(fakeMeasure);
  ctx.begin(columns, columnScale, height);
  return ctx;
}

const extents = (ctx) => ({ top: [...ctx.top.subarray(0, ctx.columns)], bottom: [...ctx.bottom.subarray(0, ctx.columns)] });

function close(actual, expected, within, what) {
  assert.equal(actual.length, expected.length, what);
  actual.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) <= within, `${what}[${i}]: ${v} vs ${expected[i]}`));
}

test("a filled outline reaches, per column, as far as its edges do there", () => {
  const ctx = context(6);
  // A triangle rising from (0, 50) to (4, 10) and back down to (4, 50).
  ctx.beginPath();
  ctx.moveTo(0, 50);
  ctx.lineTo(4, 10);
  ctx.lineTo(4, 50);
  ctx.fill(); // closed implicitly
  const { top, bottom } = extents(ctx);
  assert.deepEqual(top.slice(0, 4), [40, 30, 20, 10]);
  assert.deepEqual(bottom.slice(0, 4), [50, 50, 50, 50]);
  // The right edge lies on column 4's left border: nothing of it is covered.
  assert.equal(top[4], Infinity);
  assert.equal(bottom[5], -Infinity);
});

test("an outline on a column border belongs to the side its inside is on", () => {
  for (const [name, points] of [["clockwise", [[2, 10], [4, 10], [4, 30], [2, 30]]],
    ["counter-clockwise", [[2, 10], [2, 30], [4, 30], [4, 10]]]]) {
    const ctx = context(6);
    ctx.beginPath();
    points.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
    ctx.fill();
    const { top, bottom } = extents(ctx);
    assert.deepEqual(top, [Infinity, Infinity, 10, 10, Infinity, Infinity], name);
    assert.deepEqual(bottom, [-Infinity, -Infinity, 30, 30, -Infinity, -Infinity], name);
  }
});

test("the result is in whole rows and empty columns take their neighbours' values", () => {
  const ctx = context(5, 0.4);
  ctx.fillRect(0, 20.5, 5, 10); // columns 0 and 1 (2.5 px each)
  ctx.fillRect(10, 40, 2.5, 5); // column 4
  const { skyLine, bottomLine } = ctx.lines();
  // First covered row 20, last 30; a shape ending on a row border leaves it.
  assert.deepEqual(skyLine, [20, 20, 40, 40, 40]);
  assert.deepEqual(bottomLine, [30, 30, 44, 44, 44]);
  assert.equal(skyLine.length, 5);
});

test("whatever falls outside the drawing's rows and columns is cut off", () => {
  const ctx = context(4, 1, 50);
  ctx.beginPath();
  ctx.rect(-10, -20, 12, 30); // columns 0, 1 from row 0
  ctx.fill();
  ctx.fillRect(2, 45, 10, 30); // columns 2, 3 down to row 50
  ctx.fillRect(0, 60, 4, 4); // entirely below
  ctx.fillRect(0, -9, 4, 4); // entirely above
  const { top, bottom } = extents(ctx);
  assert.deepEqual(top, [0, 0, 45, 45]);
  assert.deepEqual(bottom, [10, 10, 50, 50]);
});

test("strokes reach half their width beyond the line, at any angle", () => {
  const ctx = context(20);
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.moveTo(0, 30);
  ctx.lineTo(20, 30);
  ctx.stroke();
  ctx.lineWidth = 0; // ignored, as a canvas does
  ctx.beginPath();
  ctx.moveTo(10.5, 40);
  ctx.lineTo(10.5, 60);
  ctx.stroke();
  let { top, bottom } = extents(ctx);
  assert.equal(top[3], 29);
  assert.equal(bottom[3], 31);
  // Still 2 px wide: 9.5 to 11.5.
  assert.deepEqual(top.slice(8, 13), [29, 29, 29, 29, 29]);
  assert.deepEqual(bottom.slice(8, 13), [31, 60, 60, 60, 31]);

  // A bracket's corner is filled out to the outer corner, as a join is.
  const bracket = context(10);
  bracket.lineWidth = 2;
  bracket.beginPath();
  bracket.moveTo(2, 20);
  bracket.lineTo(2, 10);
  bracket.lineTo(9, 10);
  bracket.stroke();
  ({ top, bottom } = extents(bracket));
  assert.deepEqual(top.slice(0, 4), [Infinity, 9, 9, 9]);
  assert.deepEqual(bottom.slice(0, 4), [-Infinity, 20, 20, 11]);

  // A 45° line 2√2 wide reaches 2 px further up and down.
  const slant = context(20);
  slant.lineWidth = 2 * Math.SQRT2;
  slant.beginPath();
  slant.moveTo(5, 50);
  slant.lineTo(15, 40);
  slant.stroke();
  ({ top, bottom } = extents(slant));
  close([top[8], bottom[8]], [44, 49], 1e-9, "slanted stroke");
});

test("curves and arcs are followed closely enough for whole-row results", () => {
  // A filled disc of radius 20 around (50, 50) from an arc and from four
  // cubic quarters: each column's extent is the circle there.
  const width = 100;
  const circle = [...Array(width)].map((_, c) => {
    const dx = Math.min(Math.abs(c - 50), Math.abs(c + 1 - 50));
    return Math.sqrt(400 - dx * dx);
  });
  const k = 0.5522847498 * 20;
  const drawings = {
    arc: (ctx) => ctx.arc(50, 50, 20, 0, 2 * Math.PI),
    bezier: (ctx) => {
      ctx.moveTo(70, 50);
      ctx.bezierCurveTo(70, 50 + k, 50 + k, 70, 50, 70);
      ctx.bezierCurveTo(50 - k, 70, 30, 50 + k, 30, 50);
      ctx.bezierCurveTo(30, 50 - k, 50 - k, 30, 50, 30);
      ctx.bezierCurveTo(50 + k, 30, 70, 50 - k, 70, 50);
    },
  };
  for (const [name, draw] of Object.entries(drawings)) {
    const ctx = context(width);
    ctx.beginPath();
    draw(ctx);
    ctx.fill();
    const { top, bottom } = extents(ctx);
    // Chords 0.1 px inside the curve are further off vertically where it
    // is steep; the quarter-circle cubic itself strays 0.03% of the radius.
    for (let c = 33; c < 67; c++) {
      assert.ok(Math.abs(top[c] - (50 - circle[c])) < 0.2, `${name} top[${c}] ${top[c]}`);
      assert.ok(Math.abs(bottom[c] - (50 + circle[c])) < 0.2, `${name} bottom[${c}] ${bottom[c]}`);
    }
    assert.equal(top[25], Infinity, name);
  }
  // A quadratic tie: its peak at t = 1/2 is halfway to the control point.
  const tie = context(40);
  tie.beginPath();
  tie.moveTo(0, 50);
  tie.quadraticCurveTo(20, 10, 40, 50);
  tie.quadraticCurveTo(20, 20, 0, 50);
  tie.fill();
  const { top, bottom } = extents(tie);
  assert.ok(Math.abs(top[19] - 30) < 0.1 && Math.abs(top[20] - 30) < 0.1, `tie top ${top[19]}`);
  assert.ok(Math.abs(bottom[19] - 35) < 0.1, `tie bottom ${bottom[19]}`);
});

test("a filled outline gives each column the extent of the region inside it", () => {
  // Random star-shaped outlines against a scan of the inside (nonzero
  // winding) along many vertical lines through each column: at its borders,
  // at each corner and on a fine grid between.
  let seed = 7;
  const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
  const insideSpan = (pts, x) => {
    const crossings = [];
    for (let i = 0; i < pts.length; i++) {
      const [ax, ay] = pts[i], [bx, by] = pts[(i + 1) % pts.length];
      if ((ax <= x) !== (bx <= x)) crossings.push([ay + ((x - ax) * (by - ay)) / (bx - ax), bx > ax ? 1 : -1]);
    }
    crossings.sort((a, b) => a[0] - b[0]);
    let winding = 0, lo = Infinity, hi = -Infinity;
    for (const [y, dir] of crossings) {
      const was = winding;
      winding += dir;
      if (was === 0 && winding !== 0) lo = Math.min(lo, y);
      if (was !== 0 && winding === 0) hi = Math.max(hi, y);
    }
    return [lo, hi];
  };
  for (let round = 0; round < 40; round++) {
    const n = 3 + Math.floor(random() * 9);
    const pts = [...Array(n)].map((_, i) => {
      const a = (2 * Math.PI * i) / n + random() * 0.5, r = 3 + random() * 12;
      return [20 + r * Math.cos(a), 30 + r * Math.sin(a)];
    });
    if (random() < 0.5) pts.reverse(); // either way round
    const ctx = context(16, 0.4, 60);
    ctx.beginPath();
    pts.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
    ctx.closePath();
    ctx.fill();
    for (let c = 0; c < 16; c++) {
      const left = c * 2.5, right = (c + 1) * 2.5 - 1e-9;
      const xs = [left, right, ...pts.flatMap(([x]) => [x - 1e-9, x + 1e-9]).filter((x) => x >= left && x <= right)];
      for (let x = left; x < right; x += 0.01) xs.push(x);
      let lo = Infinity, hi = -Infinity;
      for (const x of xs) {
        const [a, b] = insideSpan(pts, x);
        lo = Math.min(lo, a);
        hi = Math.max(hi, b);
      }
      const what = `round ${round} column ${c}`;
      if (lo === Infinity) assert.equal(ctx.top[c], Infinity, what);
      else close([ctx.top[c], ctx.bottom[c]], [lo, hi], 1e-6, what);
    }
  }
});

test("the transform, line width and font are kept and restored like a canvas's", () => {
  const ctx = context(40);
  ctx.save();
  ctx.translate(10, 5);
  ctx.scale(2, 3);
  ctx.lineWidth = 4;
  ctx.font = "12pt serif";
  ctx.fillRect(0, 0, 5, 5); // x 10..20, y 5..20
  ctx.restore();
  assert.equal(ctx.lineWidth, 1);
  assert.equal(ctx.font, "10px sans-serif");
  ctx.fillRect(30, 50, 2, 2);
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  let { top, bottom } = extents(ctx);
  assert.deepEqual([top[10], bottom[10], top[19], bottom[19], top[20]], [5, 20, 5, 20, Infinity]);
  assert.deepEqual([top[30], bottom[31]], [50, 52]);

  // A path keeps the transform each point was given with.
  const path = context(20);
  path.beginPath();
  path.moveTo(0, 10);
  path.scale(2, 2);
  path.lineTo(5, 20);
  path.lineTo(0, 20);
  path.fill();
  ({ top, bottom } = extents(path));
  close([top[0], bottom[0], top[9], bottom[9]], [10, 40, 37, 40], 1e-9, "mixed transforms");
});

test("transparent drawing leaves no outline", () => {
  for (const [style, invisible] of [["#00000000", true], ["#0000", true], ["transparent", true],
    ["rgba(0, 0, 0, 0)", true], ["rgb(0 0 0 / 0)", true], ["hsla(0, 0%, 0%, 0.0)", true],
    ["#000000", false], ["#000", false], ["black", false], ["rgba(0,0,0,0.5)", false], ["#00000001", false]])
    assert.equal(isInvisibleStyle(style), invisible, style);

  const ctx = context(10);
  ctx.fillStyle = "#00000000";
  ctx.fillRect(0, 0, 10, 10);
  ctx.strokeStyle = "transparent";
  ctx.beginPath();
  ctx.moveTo(0, 5);
  ctx.lineTo(10, 5);
  ctx.stroke();
  ctx.fillStyle = "#000";
  ctx.globalAlpha = 0;
  ctx.fillText("p", 0, 20);
  assert.deepEqual(ctx.lines().skyLine, Array(10).fill(0));
  assert.ok(extents(ctx).top.every((v) => v === Infinity));
});

test("text covers its measured box", () => {
  const ctx = context(30);
  ctx.font = "bold 9pt serif";
  assert.equal(ctx.measureText("ab").width, 12);
  ctx.fillText("ab", 10, 50);
  const { top, bottom } = extents(ctx);
  assert.deepEqual([top[9], top[10], top[21], top[22]], [Infinity, 43, 43, Infinity]);
  assert.equal(bottom[15], 52);
});

test("empty columns take the larger neighbour, as the engraver does", () => {
  assert.deepEqual(fillGaps([3, -1, 5]), [3, 5, 5]);
  assert.deepEqual(fillGaps([-1, -1, 4, -1]), [4, 4, 4, 4]);
  assert.deepEqual(fillGaps([2, -1, -1, -1, 6, -1, 1]), [2, 6, 6, 6, 6, 6, 1]);
  assert.deepEqual(fillGaps([-1, -1]), [0, 0]);
  assert.deepEqual(fillGaps(Int32Array.from([7])), [7]);
});
