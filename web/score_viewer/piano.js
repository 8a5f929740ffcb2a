// The page's own keyboard: 88 keys from A0, lit keys in the accent colour.
const LOW = 21;
const HIGH = 108;
const BLACK = new Set([1, 3, 6, 8, 10]);
const ACCENT = "#F3C969";

export class Piano {
  constructor(canvas) {
    this.canvas = canvas;
    this.lit = new Set();
    this.pending = false;
  }

  set(midi, on) {
    if (on) this.lit.add(midi);
    else this.lit.delete(midi);
    this.requestDraw();
  }

  clear() {
    this.lit.clear();
    this.requestDraw();
  }

  requestDraw() {
    if (this.pending) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      this.draw();
    });
  }

  draw() {
    const c = this.canvas;
    const ratio = window.devicePixelRatio || 1;
    const w = c.clientWidth;
    const h = c.clientHeight;
    if (w === 0 || h === 0) return;
    if (c.width !== Math.round(w * ratio) || c.height !== Math.round(h * ratio)) {
      c.width = Math.round(w * ratio);
      c.height = Math.round(h * ratio);
    }
    const g = c.getContext("2d");
    g.setTransform(ratio, 0, 0, ratio, 0, 0);
    g.clearRect(0, 0, w, h);
    const whites = [];
    for (let m = LOW; m <= HIGH; m++) if (!BLACK.has(m % 12)) whites.push(m);
    const kw = w / whites.length;
    const whiteIndex = new Map(whites.map((m, i) => [m, i]));
    whites.forEach((m, i) => {
      g.fillStyle = this.lit.has(m) ? ACCENT : "#FBF8F1";
      g.fillRect(i * kw + 0.5, 0, kw - 1, h - 1);
    });
    const bw = kw * 0.62;
    const bh = h * 0.62;
    for (let m = LOW; m <= HIGH; m++) {
      if (!BLACK.has(m % 12)) continue;
      const left = whiteIndex.get(m - 1);
      const x = (left + 1) * kw - bw / 2;
      g.fillStyle = this.lit.has(m) ? ACCENT : "#1D1A16";
      g.fillRect(x, 0, bw, bh);
    }
  }
}
