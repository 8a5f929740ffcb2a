// A stand-in for a canvas 2D context that draws nothing: it follows the
// path and transform commands and keeps, per column, how far up and down
// the drawing reaches. The top and bottom of a shape within a column lie on
// its outline, so walking the outline gives what reading the pixels would,
// without rasterising or reading anything back.

// Curves are cut into chords no further than this (device px) from the curve.
const TOLERANCE = 0.1;
const MAX_PIECES = 256;

const IDENTITY = [1, 0, 0, 1, 0, 0];

// Empty columns (-1) take the larger of their nearest filled neighbours, as
// the engraver's own calculation does.
export function fillGaps(values) {
  const n = values.length;
  const out = new Array(n);
  let before = -1;
  for (let i = 0; i < n; i++) {
    if (values[i] >= 0) before = values[i];
    out[i] = values[i] >= 0 ? values[i] : before;
  }
  let after = -1;
  for (let i = n - 1; i >= 0; i--) {
    if (values[i] >= 0) {
      after = values[i];
      continue;
    }
    out[i] = out[i] >= 0 || after >= 0 ? Math.max(out[i], after) : 0;
  }
  return out;
}

// Whether drawing with this style leaves no ink at all: hidden stems and
// signatures are drawn in a fully transparent colour.
export function isInvisibleStyle(style) {
  if (typeof style !== "string") return false;
  const s = style.trim().toLowerCase();
  if (s === "transparent") return true;
  if (/^#[0-9a-f]{3}0$/.test(s) || /^#[0-9a-f]{6}00$/.test(s)) return true;
  const m = /^(?:rgba?|hsla?)\((.*)\)$/.exec(s);
  if (!m) return false;
  const parts = m[1].split(/[\s,/]+/).filter(Boolean);
  return parts.length === 4 && parseFloat(parts[3]) === 0;
}

function multiply(m, a, b, c, d, e, f) {
  return [
    m[0] * a + m[2] * b,
    m[1] * a + m[3] * b,
    m[0] * c + m[2] * d,
    m[1] * c + m[3] * d,
    m[0] * e + m[2] * f + m[4],
    m[1] * e + m[3] * f + m[5],
  ];
}

// How many chords keep a curve within TOLERANCE when n chords stray at most
// deviation / n².
function pieces(deviation) {
  const n = Math.ceil(Math.sqrt(deviation / TOLERANCE));
  return n < 1 ? 1 : n > MAX_PIECES ? MAX_PIECES : n;
}

// What save() keeps and restore() brings back.
class State {
  constructor(from) {
    this.matrix = from ? from.matrix : IDENTITY;
    this.lineWidth = from ? from.lineWidth : 1;
    this.lineCap = from ? from.lineCap : "butt";
    this.lineJoin = from ? from.lineJoin : "miter";
    this.font = from ? from.font : "10px sans-serif";
    this.fillStyle = from ? from.fillStyle : "#000000";
    this.strokeStyle = from ? from.strokeStyle : "#000000";
    this.globalAlpha = from ? from.globalAlpha : 1;
    this.textAlign = from ? from.textAlign : "start";
    this.textBaseline = from ? from.textBaseline : "alphabetic";
    this.lineDash = from ? from.lineDash : [];
  }
}

export class OutlineContext {
  // measureText(font, text, textAlign, textBaseline) gives a real
  // TextMetrics (with the actualBoundingBox* fields) for the font.
  constructor(measureText) {
    this.measurer = measureText;
    this.canvas = { width: 0, height: 0 };
    // The path so far, in device coordinates, and where its pieces start.
    this.xs = new Float64Array(1024);
    this.ys = new Float64Array(1024);
    this.count = 0;
    this.starts = new Int32Array(64);
    this.closed = new Uint8Array(64);
    this.pieceCount = 0;
    this.qx = new Float64Array(4);
    this.qy = new Float64Array(4);
    this.styleCache = new Map();
    this.begin(0, 1, 0);
  }

  // Starts a fresh drawing: `columns` columns, each 1/columnScale px wide,
  // over rows 0..height (px); what falls outside is cut off, as by a canvas.
  begin(columns, columnScale, height) {
    this.columns = columns;
    this.columnScale = columnScale;
    this.height = height;
    this.canvas.width = Math.ceil(columns / columnScale);
    this.canvas.height = height;
    if (!this.top || this.top.length < columns) {
      this.top = new Float64Array(columns);
      this.bottom = new Float64Array(columns);
      this.shapeTop = new Float64Array(columns).fill(Infinity);
      this.shapeBottom = new Float64Array(columns).fill(-Infinity);
    }
    this.top.fill(Infinity, 0, columns);
    this.bottom.fill(-Infinity, 0, columns);
    this.state = new State(null);
    this.stack = [];
    this.beginPath();
  }

  // Per column, the first and last covered row (px, as a pixel scan finds
  // them), with empty columns filled from their neighbours.
  lines() {
    const n = this.columns;
    const sky = new Array(n);
    const below = new Array(n);
    for (let c = 0; c < n; c++) {
      if (this.top[c] > this.bottom[c]) {
        sky[c] = below[c] = -1;
        continue;
      }
      sky[c] = Math.floor(this.top[c]);
      below[c] = Math.max(sky[c], Math.ceil(this.bottom[c]) - 1);
    }
    return { skyLine: fillGaps(sky), bottomLine: fillGaps(below) };
  }

  // ---- state

  get lineWidth() { return this.state.lineWidth; }
  set lineWidth(v) { if (Number.isFinite(v) && v > 0) this.state.lineWidth = v; }
  get lineCap() { return this.state.lineCap; }
  set lineCap(v) { if (v === "butt" || v === "round" || v === "square") this.state.lineCap = v; }
  get lineJoin() { return this.state.lineJoin; }
  set lineJoin(v) { if (v === "miter" || v === "round" || v === "bevel") this.state.lineJoin = v; }
  get font() { return this.state.font; }
  set font(v) { this.state.font = String(v); }
  get fillStyle() { return this.state.fillStyle; }
  set fillStyle(v) { this.state.fillStyle = v; }
  get strokeStyle() { return this.state.strokeStyle; }
  set strokeStyle(v) { this.state.strokeStyle = v; }
  get globalAlpha() { return this.state.globalAlpha; }
  set globalAlpha(v) { if (Number.isFinite(v) && v >= 0 && v <= 1) this.state.globalAlpha = v; }
  get textAlign() { return this.state.textAlign; }
  set textAlign(v) { this.state.textAlign = v; }
  get textBaseline() { return this.state.textBaseline; }
  set textBaseline(v) { this.state.textBaseline = v; }
  setLineDash(segments) { this.state.lineDash = Array.from(segments); }
  getLineDash() { return this.state.lineDash.slice(); }

  save() {
    this.stack.push(new State(this.state));
  }
  restore() {
    if (this.stack.length) this.state = this.stack.pop();
  }

  scale(x, y) { this.transform(x, 0, 0, y, 0, 0); }
  translate(x, y) { this.transform(1, 0, 0, 1, x, y); }
  rotate(angle) {
    const c = Math.cos(angle), s = Math.sin(angle);
    this.transform(c, s, -s, c, 0, 0);
  }
  transform(a, b, c, d, e, f) {
    this.state.matrix = multiply(this.state.matrix, a, b, c, d, e, f);
  }
  setTransform(a, b, c, d, e, f) {
    if (typeof a === "object" && a !== null) ({ a, b, c, d, e, f } = a);
    this.state.matrix = a === undefined ? IDENTITY : [a, b, c, d, e, f];
  }
  resetTransform() { this.state.matrix = IDENTITY; }

  // ---- path, kept in device coordinates as it is built

  beginPath() {
    this.count = 0;
    this.pieceCount = 0;
  }

  // Makes room for `more` points.
  reserve(more) {
    if (this.count + more <= this.xs.length) return;
    let size = this.xs.length * 2;
    while (size < this.count + more) size *= 2;
    const xs = new Float64Array(size), ys = new Float64Array(size);
    xs.set(this.xs);
    ys.set(this.ys);
    this.xs = xs;
    this.ys = ys;
  }

  push(x, y) {
    if (this.count === this.xs.length) this.reserve(1);
    this.xs[this.count] = x;
    this.ys[this.count] = y;
    this.count++;
  }

  point(x, y) {
    const m = this.state.matrix;
    this.push(m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]);
  }

  // Whether there is an open piece with a point to go on from.
  open() {
    const p = this.pieceCount - 1;
    return p >= 0 && !this.closed[p] && this.count > this.starts[p];
  }

  startPiece() {
    if (this.pieceCount === this.starts.length) {
      const starts = new Int32Array(this.pieceCount * 2), closed = new Uint8Array(this.pieceCount * 2);
      starts.set(this.starts);
      closed.set(this.closed);
      this.starts = starts;
      this.closed = closed;
    }
    this.starts[this.pieceCount] = this.count;
    this.closed[this.pieceCount] = 0;
    this.pieceCount++;
  }

  moveTo(x, y) {
    this.startPiece();
    this.point(x, y);
  }

  lineTo(x, y) {
    if (this.open()) this.point(x, y);
    else this.moveTo(x, y);
  }

  closePath() {
    const p = this.pieceCount - 1;
    if (!this.open()) return;
    this.closed[p] = 1;
    // What follows starts where the closed piece began.
    const start = this.starts[p];
    this.startPiece();
    this.push(this.xs[start], this.ys[start]);
  }

  quadraticCurveTo(cx, cy, x, y) {
    if (!this.open()) this.moveTo(cx, cy);
    const m = this.state.matrix;
    const x0 = this.xs[this.count - 1], y0 = this.ys[this.count - 1];
    const x1 = m[0] * cx + m[2] * cy + m[4], y1 = m[1] * cx + m[3] * cy + m[5];
    const x2 = m[0] * x + m[2] * y + m[4], y2 = m[1] * x + m[3] * y + m[5];
    // A quadratic's chords stray at most |P0 - 2P1 + P2| / (4 n²).
    const ex = x0 - 2 * x1 + x2, ey = y0 - 2 * y1 + y2;
    const n = pieces(Math.sqrt(ex * ex + ey * ey) / 4);
    this.reserve(n);
    const xs = this.xs, ys = this.ys;
    let at = this.count;
    for (let i = 1; i <= n; i++, at++) {
      const t = i / n, u = 1 - t;
      xs[at] = u * u * x0 + 2 * u * t * x1 + t * t * x2;
      ys[at] = u * u * y0 + 2 * u * t * y1 + t * t * y2;
    }
    this.count = at;
  }

  bezierCurveTo(c1x, c1y, c2x, c2y, x, y) {
    if (!this.open()) this.moveTo(c1x, c1y);
    const m = this.state.matrix;
    const x0 = this.xs[this.count - 1], y0 = this.ys[this.count - 1];
    const x1 = m[0] * c1x + m[2] * c1y + m[4], y1 = m[1] * c1x + m[3] * c1y + m[5];
    const x2 = m[0] * c2x + m[2] * c2y + m[4], y2 = m[1] * c2x + m[3] * c2y + m[5];
    const x3 = m[0] * x + m[2] * y + m[4], y3 = m[1] * x + m[3] * y + m[5];
    // A cubic's chords stray at most 3/4 max|Pi - 2Pi+1 + Pi+2| / n².
    const ax = x0 - 2 * x1 + x2, ay = y0 - 2 * y1 + y2;
    const bx = x1 - 2 * x2 + x3, by = y1 - 2 * y2 + y3;
    const n = pieces(0.75 * Math.sqrt(Math.max(ax * ax + ay * ay, bx * bx + by * by)));
    this.reserve(n);
    const xs = this.xs, ys = this.ys;
    let at = this.count;
    for (let i = 1; i <= n; i++, at++) {
      const t = i / n, u = 1 - t;
      const a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
      xs[at] = a * x0 + b * x1 + c * x2 + d * x3;
      ys[at] = a * y0 + b * y1 + c * y2 + d * y3;
    }
    this.count = at;
  }

  arc(x, y, radius, startAngle, endAngle, counterclockwise = false) {
    if (!(radius >= 0)) throw new RangeError("The radius provided is negative.");
    const full = 2 * Math.PI;
    let sweep = endAngle - startAngle;
    if (!counterclockwise) sweep = sweep >= full ? full : ((sweep % full) + full) % full;
    else sweep = -sweep >= full ? -full : -((((-sweep) % full) + full) % full);
    const m = this.state.matrix;
    const r = radius * Math.sqrt(Math.abs(m[0] * m[3] - m[1] * m[2]));
    const step = r > TOLERANCE ? 2 * Math.acos(1 - TOLERANCE / r) : full;
    const n = Math.min(MAX_PIECES, Math.max(1, Math.ceil(Math.abs(sweep) / step)));
    this.lineTo(x + radius * Math.cos(startAngle), y + radius * Math.sin(startAngle));
    for (let i = 1; i <= n; i++) {
      const a = startAngle + (sweep * i) / n;
      this.point(x + radius * Math.cos(a), y + radius * Math.sin(a));
    }
  }

  rect(x, y, w, h) {
    this.moveTo(x, y);
    this.lineTo(x + w, y);
    this.lineTo(x + w, y + h);
    this.lineTo(x, y + h);
    this.closePath();
  }

  // ---- painting

  inked(style) {
    if (this.state.globalAlpha === 0) return false;
    let invisible = this.styleCache.get(style);
    if (invisible === undefined) {
      invisible = isInvisibleStyle(style);
      if (this.styleCache.size > 100) this.styleCache.clear();
      this.styleCache.set(style, invisible);
    }
    return !invisible;
  }

  fill() {
    if (!this.inked(this.state.fillStyle)) return;
    for (let p = 0; p < this.pieceCount; p++) {
      const start = this.starts[p];
      const end = p + 1 < this.pieceCount ? this.starts[p + 1] : this.count;
      if (end - start >= 3) this.polygon(this.xs, this.ys, start, end);
    }
  }

  stroke() {
    if (!this.inked(this.state.strokeStyle)) return;
    const m = this.state.matrix;
    const half = (this.state.lineWidth / 2) * Math.sqrt(Math.abs(m[0] * m[3] - m[1] * m[2]));
    const capped = this.state.lineCap !== "butt";
    const xs = this.xs, ys = this.ys;
    for (let p = 0; p < this.pieceCount; p++) {
      const start = this.starts[p];
      const end = p + 1 < this.pieceCount ? this.starts[p + 1] : this.count;
      const closed = this.closed[p] === 1;
      const count = end - start;
      if (count < 2) continue;
      const last = closed ? count - 1 : count - 2;
      for (let k = 0; k <= last; k++) {
        const i = start + k;
        const j = k + 1 < count ? i + 1 : start;
        this.band(xs[i], ys[i], xs[j], ys[j], half, capped && !closed && k === 0, capped && !closed && k === last);
        // Joins reach at most half the width from the point each way (but
        // for sharp miters, which the engraver's strokes do not make).
        if (closed || k > 0) this.rectangle(xs[i] - half, ys[i] - half, xs[i] + half, ys[i] + half);
      }
    }
  }

  fillRect(x, y, w, h) {
    if (!this.inked(this.state.fillStyle) || !w || !h) return;
    const m = this.state.matrix;
    if (m[1] === 0 && m[2] === 0) {
      const x0 = m[0] * x + m[4], x1 = m[0] * (x + w) + m[4];
      const y0 = m[3] * y + m[5], y1 = m[3] * (y + h) + m[5];
      this.rectangle(x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0);
    } else this.quad(x, y, x + w, y, x + w, y + h, x, y + h);
  }

  strokeRect(x, y, w, h) {
    const saved = [this.xs, this.ys, this.count, this.starts, this.closed, this.pieceCount];
    this.xs = new Float64Array(8);
    this.ys = new Float64Array(8);
    this.starts = new Int32Array(4);
    this.closed = new Uint8Array(4);
    this.beginPath();
    this.rect(x, y, w, h);
    this.stroke();
    [this.xs, this.ys, this.count, this.starts, this.closed, this.pieceCount] = saved;
  }

  // Erasing is not followed: it only ever clears behind something drawn
  // over it right after (a fret number on a tab line).
  clearRect() {}

  measureText(text) {
    return this.measurer(this.state.font, String(text), this.state.textAlign, this.state.textBaseline);
  }

  fillText(text, x, y) {
    if (!this.inked(this.state.fillStyle)) return;
    const t = this.measureText(text);
    const left = x - t.actualBoundingBoxLeft, right = x + t.actualBoundingBoxRight;
    const top = y - t.actualBoundingBoxAscent, bottom = y + t.actualBoundingBoxDescent;
    if (!(right > left) || !(bottom > top)) return;
    this.quad(left, top, right, top, right, bottom, left, bottom);
  }

  strokeText(text, x, y) {
    if (!this.inked(this.state.strokeStyle)) return;
    const saved = this.state.fillStyle;
    this.state.fillStyle = this.state.strokeStyle;
    this.fillText(text, x, y);
    this.state.fillStyle = saved;
  }

  // ---- extents

  // A filled quadrilateral given in user coordinates.
  quad(x0, y0, x1, y1, x2, y2, x3, y3) {
    const m = this.state.matrix;
    const qx = this.qx, qy = this.qy;
    qx[0] = m[0] * x0 + m[2] * y0 + m[4]; qy[0] = m[1] * x0 + m[3] * y0 + m[5];
    qx[1] = m[0] * x1 + m[2] * y1 + m[4]; qy[1] = m[1] * x1 + m[3] * y1 + m[5];
    qx[2] = m[0] * x2 + m[2] * y2 + m[4]; qy[2] = m[1] * x2 + m[3] * y2 + m[5];
    qx[3] = m[0] * x3 + m[2] * y3 + m[4]; qy[3] = m[1] * x3 + m[3] * y3 + m[5];
    this.polygon(qx, qy, 0, 4);
  }

  // The area a stroked straight piece covers, in device coordinates.
  band(x0, y0, x1, y1, half, extendStart, extendEnd) {
    const dx = x1 - x0, dy = y1 - y0;
    const len = Math.sqrt(dx * dx + dy * dy);
    if (len === 0) return;
    const ux = dx / len, uy = dy / len;
    if (extendStart) { x0 -= ux * half; y0 -= uy * half; }
    if (extendEnd) { x1 += ux * half; y1 += uy * half; }
    if (y0 === y1 || x0 === x1) {
      // Staff lines, stems, ledger lines: an upright rectangle.
      const h = y0 === y1 ? 0 : half, v = y0 === y1 ? half : 0;
      this.rectangle((x0 < x1 ? x0 : x1) - h, (y0 < y1 ? y0 : y1) - v, (x0 < x1 ? x1 : x0) + h, (y0 < y1 ? y1 : y0) + v);
      return;
    }
    const nx = -uy * half, ny = ux * half;
    const qx = this.qx, qy = this.qy;
    qx[0] = x0 + nx; qy[0] = y0 + ny;
    qx[1] = x1 + nx; qy[1] = y1 + ny;
    qx[2] = x1 - nx; qy[2] = y1 - ny;
    qx[3] = x0 - nx; qy[3] = y0 - ny;
    this.polygon(qx, qy, 0, 4);
  }

  // An upright rectangle (device px, x0 <= x1, y0 <= y1).
  rectangle(x0, y0, x1, y1) {
    const h = this.height;
    if (y1 <= 0 || y0 >= h || !(x1 > x0) || !(y1 > y0)) return;
    if (y0 < 0) y0 = 0;
    if (y1 > h) y1 = h;
    const k = this.columnScale;
    let c0 = Math.floor(x0 * k), c1 = Math.ceil(x1 * k) - 1;
    if (c0 < 0) c0 = 0;
    if (c1 > this.columns - 1) c1 = this.columns - 1;
    const top = this.top, bottom = this.bottom;
    for (let c = c0; c <= c1; c++) {
      if (y0 < top[c]) top[c] = y0;
      if (y1 > bottom[c]) bottom[c] = y1;
    }
  }

  // Adds a closed outline (device px) to the extents. A shape reaching past
  // the drawing's rows is cut to them on its own, as it would be drawn.
  polygon(xs, ys, start, end) {
    let area = 0;
    let lo = Infinity, hi = -Infinity;
    for (let i = start; i < end; i++) {
      const j = i + 1 < end ? i + 1 : start;
      area += xs[i] * ys[j] - xs[j] * ys[i];
      if (ys[i] < lo) lo = ys[i];
      if (ys[i] > hi) hi = ys[i];
    }
    const h = this.height;
    if (hi <= 0 || lo >= h) return;
    const within = lo >= 0 && hi <= h;
    const tops = within ? this.top : this.shapeTop;
    const bottoms = within ? this.bottom : this.shapeBottom;
    this.from = this.columns;
    this.to = -1;
    for (let i = start; i < end; i++) {
      const j = i + 1 < end ? i + 1 : start;
      this.edge(xs[i], ys[i], xs[j], ys[j], area, tops, bottoms);
    }
    if (within) return;
    const st = this.shapeTop, sb = this.shapeBottom;
    for (let c = this.from; c <= this.to; c++) {
      let a = st[c], b = sb[c];
      st[c] = Infinity;
      sb[c] = -Infinity;
      if (b <= 0 || a >= h) continue;
      if (a < 0) a = 0;
      if (b > h) b = h;
      if (a < this.top[c]) this.top[c] = a;
      if (b > this.bottom[c]) this.bottom[c] = b;
    }
  }

  // Widens each column's extent by the part of one straight piece of an
  // outline that crosses the column.
  edge(x0, y0, x1, y1, area, tops, bottoms) {
    const k = this.columnScale;
    let c0, c1;
    if (x0 === x1) {
      const u = x0 * k;
      c0 = Math.floor(u);
      // On a column border it belongs to the side the inside is on, which
      // the outline's turning and the piece's direction tell.
      if (c0 === u) {
        if (area === 0) return;
        if (y1 > y0 === area > 0) c0--;
      }
      c1 = c0;
    } else {
      if (x0 > x1) {
        let t = x0; x0 = x1; x1 = t;
        t = y0; y0 = y1; y1 = t;
      }
      // A piece ending on a column's left border covers nothing of it.
      c0 = Math.floor(x0 * k);
      c1 = Math.ceil(x1 * k) - 1;
    }
    const single = c0 === c1;
    if (c0 < 0) c0 = 0;
    if (c1 > this.columns - 1) c1 = this.columns - 1;
    if (c0 > c1) return;
    if (c0 < this.from) this.from = c0;
    if (c1 > this.to) this.to = c1;
    if (single) {
      const lo = y0 < y1 ? y0 : y1, hi = y0 < y1 ? y1 : y0;
      for (let c = c0; c <= c1; c++) {
        if (lo < tops[c]) tops[c] = lo;
        if (hi > bottoms[c]) bottoms[c] = hi;
      }
      return;
    }
    const u0 = x0 * k, u1 = x1 * k;
    const slope = (y1 - y0) / (u1 - u0);
    for (let c = c0; c <= c1; c++) {
      const ya = c > u0 ? y0 + (c - u0) * slope : y0;
      const yb = c + 1 < u1 ? y0 + (c + 1 - u0) * slope : y1;
      const lo = ya < yb ? ya : yb, hi = ya < yb ? yb : ya;
      if (lo < tops[c]) tops[c] = lo;
      if (hi > bottoms[c]) bottoms[c] = hi;
    }
  }
}
