// Paint cost of the falling-notes roll at 1920 x 1080: 2000 visible notes (a
// tenth sounding, so glowing), the keyboard strip and 30 live bursts. Prints
// median and 99th-percentile paint times, the frame step's time, and a bare
// baseline of the same run (the background gradient alone) with the ratio.
// Target: a median paint of at most 4 ms.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/theme/app_fonts.h"
#include "features/score_viewer/data/live_roll_step.h"
#include "features/score_viewer/data/roll_simulation.h"
#include "features/score_viewer/widgets/piano_roll_painter.h"

namespace {

// Takes a copy, so the caller's samples keep their order, and needs at least one value. For 300
// samples q = 0.5 picks index 150 and 0.99 picks 297; the min keeps q = 1 on the last, 299.
double percentile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    // Qt reads the platform when the application object is built, so this has to come first; the
    // bench then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    md::AppFonts::load();
    using namespace md;

    const QSize size(1920, 1080);
    const double keyboard = 194;  // 18 % of the height
    RollState state;
    state.layout = KbLayout::forWidth(size.width());  // 8 octaves from 12
    state.time = 10;
    std::vector<NoteEvent> events;
    for (int i = 0; i < 2000; ++i) {
        const int midi = state.layout.lowMidi + i % 96;
        const bool sounding = i < 200;
        // The first 200 notes start at 9.95, just before the painted moment of 10. The others come
        // in rows of up to 96 keys, 0.18 s apart by integer division: note 200 is in row 2 and
        // starts at 10.46, note 1999 in row 20 at 13.7.
        const double start = sounding ? state.time - 0.05 : state.time + 0.1 + (i / 96) * 0.18;
        NoteEvent e(midi, sounding ? 0.3 : 0.12, start, 0, 0, 120);
        e.hand = midi >= 60 ? 1 : 0;
        events.push_back(e);
    }
    // Stable, so notes with equal starts, such as the 200 at 9.95, stay in the order they were
    // made.
    std::stable_sort(events.begin(), events.end(),
                     [](const NoteEvent& a, const NoteEvent& b) { return a.start < b.start; });
    state.notes = rollNotesFromEvents(events);
    lightKeys(state, state.time, 0, kRollAccent);
    const KeyGeometry geo{state.layout, double(size.width()), 0, 0};
    // 7 and 96 share no factor, so the 30 bursts fall on 30 different keys. They sit at y = 1080 -
    // 194 = 886, the strip's upper edge, in alternating colours.
    for (int i = 0; i < 30; ++i)
        spawnHit(state.particles, i % 2 ? kRollAccent : kRollLeftHand,
                 geo.centerX(state.layout.lowMidi + (i * 7) % 96), size.height() - keyboard, 1.0,
                 std::uint64_t(i));
    integrateParticles(state.particles, 0.03);

    PianoRollPainter painter{&state,           QColor::fromRgba(kRollAccent), state.layout,
                             [] { return 0; }, [] { return 120.0; },          true,
                             keyboard};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const int frames = 300;
    std::vector<double> paint, bare, step;
    {  // warm the sprite and label caches
        QPainter p(&image);
        painter.paint(p, QSizeF(size));
    }
    QElapsedTimer clock;
    for (int i = 0; i < frames; ++i) {
        clock.start();
        {
            QPainter p(&image);
            painter.paint(p, QSizeF(size));
        }
        paint.push_back(double(clock.nsecsElapsed()) / 1e6);

        // Measured in the same turn of the loop as the full paint, so a change in machine load
        // touches both series alike.
        clock.start();
        {
            QPainter p(&image);
            QLinearGradient g(0, 0, 0, size.height());
            g.setColorAt(0, QColor(0x0C, 0x16, 0x26));
            g.setColorAt(0.65, QColor(0x07, 0x0C, 0x18));
            g.setColorAt(1, QColor(0x04, 0x07, 0x0E));
            p.fillRect(QRect(QPoint(0, 0), size), g);
        }
        bare.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    // The frame step over the same notes while playing, bursts included.
    RollState live;
    // Starts with the layout alone; the stepper gets the notes through the frame's pointer to
    // events, which must stay alive and unchanged during the loop.
    live.layout = state.layout;
    LiveRollStepper stepper;
    LiveRollFrame f;
    f.events = &events;
    f.playing = true;
    f.currentMeasure = 1;
    f.size = QSizeF(size);
    f.keyboardHeight = keyboard;
    for (int i = 0; i < frames; ++i) {
        f.elapsedSeconds = i / 60.0;
        // 300 frames at 60 a second move the position from 9.5 to about 14.48, past every note's
        // start, from 9.95 to 13.7.
        f.playbackPositionSeconds = 9.5 + i / 60.0;
        clock.start();
        stepper.step(live, f);
        step.push_back(double(clock.nsecsElapsed()) / 1e6);
    }

    const double median = percentile(paint, 0.5), bareMedian = percentile(bare, 0.5);
    std::printf("roll paint 1920x1080, %zu notes, %zu particles\n", state.notes.size(),
                state.particles.size());
    std::printf("  paint median %.3f ms, p99 %.3f ms (target: median <= 4 ms)\n", median,
                percentile(paint, 0.99));
    std::printf("  frame step median %.3f ms, p99 %.3f ms\n", percentile(step, 0.5),
                percentile(step, 0.99));
    // The floor of 1e-6 ms keeps the ratio from dividing by zero.
    std::printf("  baseline (background alone) median %.3f ms; paint / baseline = %.1fx\n",
                bareMedian, median / std::max(bareMedian, 1e-6));
    return 0;
}
