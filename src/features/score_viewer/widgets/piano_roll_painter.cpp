#include "features/score_viewer/widgets/piano_roll_painter.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "core/theme/app_fonts.h"
#include "features/score_viewer/data/roll_simulation.h"
#include "features/score_viewer/widgets/cached_key_strip.h"
#include "features/score_viewer/widgets/glow_sprites.h"
#include "features/score_viewer/widgets/key_strip_painter.h"
#include "features/score_viewer/widgets/text_painter_cache.h"

namespace md {
namespace {

QColor withOpacity(QColor c, double opacity) {
    c.setAlphaF(float(std::clamp(opacity, 0.0, 1.0) * c.alphaF()));
    return c;
}

// The fourteen paints every roll shares, made once per process; each layer
// sets what it needs on its own paint before use.
struct RollPaints {
    QLinearGradient bg;
    QRadialGradient halo;
    QBrush column;
    QBrush gridLine;
    QColor noteShadow;
    QLinearGradient noteBody;
    QBrush noteCap;
    QLinearGradient hitLineGlow;
    QBrush hitLineMain;
    QBrush hitLineSub;
    KeyStripStyle keyBack;
    QColor keyActive;
    QColor keyBorder;
    QColor particle;
};

RollPaints& paints() {
    static RollPaints p = [] {
        RollPaints r;
        r.bg.setColorAt(0, QColor(0x0C, 0x16, 0x26));
        r.bg.setColorAt(0.65, QColor(0x07, 0x0C, 0x18));
        r.bg.setColorAt(1, QColor(0x04, 0x07, 0x0E));
        r.column = QBrush(withOpacity(Qt::white, 0.018));
        r.gridLine = QBrush(Qt::white);
        r.hitLineMain = QBrush(QColor::fromRgba(kRollAccent));
        r.noteCap = QBrush(withOpacity(Qt::white, 0.9));
        r.hitLineSub = QBrush(withOpacity(Qt::white, 0.5));
        r.keyBack.whiteTop = QColor(0xFB, 0xF8, 0xF1);
        r.keyBack.whiteBottom = QColor(0xE8, 0xE1, 0xCC);
        r.keyBack.label = LabelStyle{AppFonts::mono, 8, 500, withOpacity(Qt::black, 0.45)};
        r.keyBack.labelPosition = [](const QRectF& key, QSizeF) {
            return QPointF(key.left() + 3, key.bottom() - 14);
        };
        r.keyBack.glowLitBlackKeys = true;
        r.keyBack.litBlackKeyGlow = [](QPainter& painter, const QRectF& key, const QColor& c) {
            paintBlurredRoundedRect(painter, key, kBlackKeyRadius, 14.0 / 3, withOpacity(c, 0.45));
        };
        return r;
    }();
    return p;
}

// The strip is the same every frame but for its lit keys, so it is drawn
// from pictures made once per size.
CachedKeyStrip& keyStrip() {
    static CachedKeyStrip strip(paints().keyBack);
    return strip;
}

const LabelStyle& barLabelStyle() {
    static const LabelStyle s{AppFonts::mono, 9, 500, QColor::fromRgba(0x52FFFFFF)};
    return s;
}

QString barLabel(long long bar) {
    return QStringLiteral("bar ") + QString::number(bar);
}

}  // namespace

RollFrameMetrics rollFrameMetrics(QSizeF canvas, double keyboardHeight) {
    RollFrameMetrics m;
    m.hitLineY = canvas.height() - keyboardHeight;
    m.visibleSeconds = std::clamp(m.hitLineY / 100, 1.5, 4.0);
    m.pixelsPerSecond = m.hitLineY / m.visibleSeconds;
    return m;
}

long long beatLineStride(const RollFrameMetrics& m, double bpm) {
    if (!(bpm > 0) || !std::isfinite(bpm)) return 1;
    const double spacing = 60 / bpm * m.pixelsPerSecond;
    long long stride = 1;
    while (stride * spacing < kMinBeatLinePixels && stride < (1LL << 52))
        stride = stride == 1 ? 4 : stride * 2;
    return stride;
}

void forEachBeatLine(double t, const RollFrameMetrics& m, double bpm,
                     const std::function<void(long long beat, double y)>& line) {
    // A tempo that is not positive has no beats to draw (and must not divide).
    if (!(bpm > 0) || !std::isfinite(bpm) || !std::isfinite(t)) return;
    const double b = 60 / bpm;
    // Beats closer than a few pixels would only grey the roll over: then
    // only every stride-th is drawn (whole bars), so a frame draws at most
    // one line per few pixels of the roll whatever the tempo.
    const long long stride = beatLineStride(m, bpm);
    const double step = b * double(stride);
    const double from = std::ceil(t / step), to = std::floor((t + m.visibleSeconds) / step) + 1;
    // Past what a beat index can hold there is nothing sensible to draw.
    const double reach = std::max(std::abs(from), std::abs(to));
    if (!(reach < 1e15) || !(reach * double(stride) < 1e18)) return;
    for (long long k = (long long)from; k <= (long long)to; ++k) {
        const long long i = k * stride;
        const double y = m.hitLineY - (double(i) * b - t) * m.pixelsPerSecond;
        if (y < 0 || y > m.hitLineY) continue;
        line(i, y);
    }
}

namespace {

struct StaticLayer {
    QSize size;
    QRgb accent = 0;
    KbLayout layout;
    double hitLineY = -1;
    QImage image;
    long long used = 0;
};

long long staticLayersDrawnSoFar = 0;

// Two are kept: a roll takes one size sharing the area with the page and
// another alone in it, and a change of view mode finds the other ready.
const QImage& staticLayer(QSizeF size, const RollFrameMetrics& m, const KeyGeometry& geo,
                          RollPaints& k, const QColor& accent, const KbLayout& layout) {
    static std::array<StaticLayer, 2> kept;
    static long long uses = 0;
    const double H = m.hitLineY;
    const double width = size.width();
    const double W = geo.whiteWidth();
    const QSize pixels = size.toSize();
    const auto same = [&](const StaticLayer& l) {
        return l.size == pixels && l.accent == accent.rgba() && l.layout == layout &&
               l.hitLineY == H;
    };
    auto it = std::find_if(kept.begin(), kept.end(), same);
    if (it == kept.end()) {
        StaticLayer& cache = *std::min_element(
            kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.used < b.used; });
        ++staticLayersDrawnSoFar;
        cache.size = pixels;
        cache.accent = accent.rgba();
        cache.layout = layout;
        cache.hitLineY = H;
        cache.image = QImage(pixels, QImage::Format_RGB32);
        QPainter c(&cache.image);
        c.setPen(Qt::NoPen);
        k.bg.setStart(0, 0);
        k.bg.setFinalStop(0, size.height());
        c.fillRect(QRectF(QPointF(0, 0), size), k.bg);
        if (H > 0) {
            k.halo.setCenter(width / 2, H);
            k.halo.setFocalPoint(width / 2, H);
            k.halo.setRadius(0.9 * width);
            k.halo.setStops({{0, withOpacity(accent, 0.10)}, {1, withOpacity(accent, 0)}});
            c.fillRect(QRectF(0, 0, width, H), k.halo);
        }
        for (int o = 0; o < layout.octaves; ++o)
            for (int pc : blackSemitones) {
                const double cx = geo.centerX(layout.lowMidi + 12 * o + pc);
                c.fillRect(QRectF(cx - 0.32 * W, 0, 0.64 * W, H), k.column);
            }
        it = kept.begin() + (&cache - kept.data());
    }
    it->used = ++uses;
    return it->image;
}

void paintStaticLayer(QPainter& p, QSizeF size, const RollFrameMetrics& m, const KeyGeometry& geo,
                      RollPaints& k, const QColor& accent, const KbLayout& layout) {
    p.drawImage(QPointF(0, 0), staticLayer(size, m, geo, k, accent, layout));
}

}  // namespace

void PianoRollPainter::paint(QPainter& p, QSizeF size) const {
    if (!(size.width() > 0) || !(size.height() > 0) || !state) return;
    RollPaints& k = paints();
    const RollFrameMetrics m = rollFrameMetrics(size, keyboardHeight);
    const double H = m.hitLineY, V = m.visibleSeconds, P = m.pixelsPerSecond;
    const double width = size.width();
    const KeyGeometry geo{layout, width, keyboardHeight, H};
    const double t = state->time;
    const int shift = semitoneOffset ? semitoneOffset() : 0;
    const double tempo = bpm ? bpm() : 0;
    auto yOf = [&](double s) { return H - (s - t) * P; };

    p.save();
    p.setPen(Qt::NoPen);

    // Background, the accent's glow rising from the hit line and the faint
    // columns over the black keys: the same every frame until the size, the
    // accent or the keys change, so they are drawn once into an opaque image
    // and copied (large gradient fills are the costliest part of a frame).
    paintStaticLayer(p, size, m, geo, k, accent, layout);

    // Beats, four to the bar at one tempo. A label is some 14 pixels tall:
    // where bars come closer, only every second, fourth... bar is labelled,
    // so labels never overlap and a frame makes only a few.
    long long labelEvery = 1;
    if (tempo > 0 && std::isfinite(tempo))
        while (labelEvery * 4 * 60 / tempo * P < kMinBarLabelPixels && labelEvery < (1LL << 52))
            labelEvery *= 2;
    forEachBeatLine(t, m, tempo, [&](long long i, double y) {
        const bool bar = i % 4 == 0;
        k.gridLine.setColor(withOpacity(Qt::white, bar ? 0.10 : 0.035));
        p.fillRect(QRectF(0, y - 0.5, width, 1), k.gridLine);
        if (bar && i > 0 && (i / 4) % labelEvery == 0)
            TextPainterCache::get(barLabel(i / 4 + 1), barLabelStyle())
                .paint(p, QPointF(6, y - 14));
    });

    // The notes.
    const auto [first, end] = rollNotesNear(*state, t - 0.1, t + V + 0.2);
    notesExamined = end - first;
    for (size_t i = first; i < end; ++i) {
        const RollNote& n = state->notes[i];
        const int pitch = n.midi + shift;
        if (!layout.covers(pitch) || n.end() < t - 0.1 || n.start > t + V + 0.2) continue;
        const double rawTop = yOf(n.end());
        const double top = std::clamp(rawTop, 0.0, H);
        const double bottom = std::clamp(yOf(n.start), 0.0, H);
        const double h = bottom - top;
        if (h <= 0) continue;
        const bool active = n.start <= t && t <= n.end();
        const QColor color = n.isRight ? accent : QColor::fromRgba(kRollLeftHand);
        const double w = geo.noteColumnWidth(pitch);
        const QRectF r(geo.centerX(pitch) - w / 2, top, w, h);
        if (active) {
            k.noteShadow = withOpacity(color, 0.6);
            paintBlurredRoundedRect(p, r, 5, 8.8, k.noteShadow);
        }
        k.noteBody.setStart(0, top);
        k.noteBody.setFinalStop(0, bottom);
        paintRoundedBar(p, r, 5, withOpacity(color, active ? 1.0 : 0.95), color);
        if (rawTop >= 0 && h > 3) {
            p.fillRect(QRectF(r.left() + 1.5, top, w - 3, 2), k.noteCap);
        }
    }

    // The hit line.
    k.hitLineGlow.setStart(0, H - 60);
    k.hitLineGlow.setFinalStop(0, H);
    // Stops are a list: set only when the accent changes, not every frame.
    static std::optional<QRgb> glowAccent;
    if (glowAccent != accent.rgba()) {
        glowAccent = accent.rgba();
        k.hitLineGlow.setStops({{0, withOpacity(accent, 0)}, {1, withOpacity(accent, 0.22)}});
    }
    p.fillRect(QRectF(0, H - 60, width, 60), k.hitLineGlow);
    k.hitLineMain.setColor(withOpacity(accent, 0.85));
    p.fillRect(QRectF(0, H - 1.5, width, 1.5), k.hitLineMain);
    p.fillRect(QRectF(0, H - 0.5, width, 0.5), k.hitLineSub);

    if (showKeyboard && keyboardHeight > 0) {
        const KeyColors& lit = state->keyColors;
        keyStrip().paint(p, QRectF(0, H, width, keyboardHeight), layout,
                         [&lit](int midi) -> std::optional<QColor> {
                             if (!lit.contains(midi)) return std::nullopt;
                             return QColor::fromRgba(lit.at(midi));
                         });
    }

    // Sparks, wisps and rings.
    p.setRenderHint(QPainter::Antialiasing);
    for (const Particle& q : state->particles) {
        const double a = std::clamp(q.life / q.maxLife, 0.0, 1.0);
        k.particle = QColor::fromRgba(q.color);
        if (q.isRing) {
            paintBlurredCircle(p, QPointF(q.x, q.y), q.size * (1.2 - a), 32.0 / 3, k.particle,
                               a * 0.55);
        } else {
            const double r = std::max(0.4, q.size * std::pow(a, 0.45));
            paintDisc(p, QPointF(q.x, q.y), r, k.particle, q.isWisp ? 0.9 * a : a);
        }
    }
    p.restore();
}

void PianoRollPainter::prepare(QSizeF size) const {
    if (!(size.width() > 0) || !(size.height() > 0)) return;
    const RollFrameMetrics m = rollFrameMetrics(size, keyboardHeight);
    staticLayer(size, m, KeyGeometry{layout, size.width(), keyboardHeight, m.hitLineY}, paints(),
                accent, layout);
}

long long PianoRollPainter::staticLayersDrawn() {
    return staticLayersDrawnSoFar;
}

bool PianoRollPainter::shouldRepaint(const PianoRollPainter& old) const {
    return showKeyboard != old.showKeyboard || layout != old.layout ||
           keyboardHeight != old.keyboardHeight;
}

}  // namespace md
