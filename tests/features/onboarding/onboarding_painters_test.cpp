/*
 * Draws the onboarding painters into off-screen images and checks single pixels, so no widget or
 * window is needed. A painter is an aggregate of its inputs, and the tests feed it chosen
 * animation values and compare the resulting images. The last test paints nothing and checks when
 * a change of inputs asks for a new paint.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "features/onboarding/widgets/onboarding_painters.h"

namespace md::onboarding {
namespace {

template <class Painter>
QImage render(const Painter& painter, QSize size, QColor background = Qt::white) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(background);
    QPainter p(&img);
    painter.paint(p, QSizeF(size));
    p.end();
    return img;
}

// White fails on blue (255 is not below 200), and a light grey fails on the required red-blue gap
// of more than 40.
bool isGoldish(QColor c) {
    return c.red() > 200 && c.green() > 160 && c.blue() < 200 && c.red() - c.blue() > 40;
}
bool isDark(QColor c) {
    return c.lightness() < 170;
}

TEST(OnboardingPaintersTest, ScanColoursNotesAsTheBeamPasses) {
    const QSize size(208, 288);
    const QImage before = render(HighFidelityScanPainter{0, false, 0}, size);
    // The probe is the centre of a note: dark before the beam arrives, gold afterwards.
    EXPECT_TRUE(isDark(before.pixelColor(85, 58)));
    EXPECT_FALSE(isGoldish(before.pixelColor(85, 58)));
    const QImage done = render(HighFidelityScanPainter{280, true, 1}, size);
    EXPECT_TRUE(isGoldish(done.pixelColor(85, 58)));
    // All lines faint once complete: a staff line away from any note.
    EXPECT_GT(done.pixelColor(20, 40).lightness(), before.pixelColor(20, 40).lightness());

    // 15 px past the note: a ring of radius 7 + 6 x 0.5 = 10 around it.
    const QImage ring = render(HighFidelityScanPainter{73, false, 0.25}, size);
    // The probe lies 10 px below the note's centre (58 + 10 = 68), right on the ring.
    EXPECT_NE(ring.pixelColor(85, 68), QColor(Qt::white));
    EXPECT_EQ(before.pixelColor(85, 68), QColor(Qt::white));
    EXPECT_EQ(done.pixelColor(85, 68), QColor(Qt::white));  // no ring once complete
    // A note exactly at the beam is not yet detected.
    EXPECT_FALSE(
        isGoldish(render(HighFidelityScanPainter{58, false, 0.2}, size).pixelColor(85, 58)));
}

TEST(OnboardingPaintersTest, CropGridOnlyBeforeTheSnap) {
    const QSize size(300, 300);
    // With the corners on the image's own corners, the grid's thirds fall at x 100 and 200, and x
    // 150 is clear of them.
    auto boundary = [](double snap, bool aligned) {
        return CropBoundaryPainter{{0, 0}, {300, 0}, {0, 300}, {300, 300}, snap, aligned};
    };
    const QImage start = render(boundary(0, false), size);
    EXPECT_NE(start.pixelColor(100, 150), start.pixelColor(150, 150));  // a third of the way across
    const QImage snapping = render(boundary(0.5, false), size);
    EXPECT_EQ(snapping.pixelColor(100, 150), snapping.pixelColor(150, 150));
    // On a transparent background an untouched pixel reads 0, so even the faintest leftover
    // drawing would show.
    const QImage alignedEnd = render(boundary(1, true), size, Qt::transparent);
    for (int y = 0; y < 300; y += 7)
        for (int x = 0; x < 300; x += 7) ASSERT_EQ(alignedEnd.pixel(x, y), 0u) << x << "," << y;
}

TEST(OnboardingPaintersTest, NoPlayheadWhileIdle) {
    const QSize size(280, 170);
    const QImage idle = render(ScoreSheetPainter{0.25, 0.5, false}, size);
    const QImage playing = render(ScoreSheetPainter{0.25, 0.5, true}, size);
    // x 140 is 0.5 of the 280 px width, where the playhead stands for a second input of 0.5.
    EXPECT_EQ(idle.pixelColor(140, 160), QColor(Qt::white));
    EXPECT_TRUE(isGoldish(playing.pixelColor(140, 160)));
    // Idle notes stay at rest whatever the phase.
    EXPECT_EQ(idle, render(ScoreSheetPainter{0.75, 0.5, false}, size));
}

TEST(OnboardingPaintersTest, UnchangedInputsNeedNoRepaint) {
    EXPECT_FALSE((ScoreSheetPainter{0.1, 0.2, true}).shouldRepaint({0.1, 0.2, true}));
    EXPECT_TRUE((ScoreSheetPainter{0.1, 0.2, true}).shouldRepaint({0.1, 0.3, true}));
    EXPECT_FALSE(CrookedNotesPainter{true}.shouldRepaint(CrookedNotesPainter{true}));
    const CropBoundaryPainter a{{1, 1}, {2, 1}, {1, 2}, {2, 2}, 0.5, false};
    CropBoundaryPainter b = a;
    EXPECT_FALSE(a.shouldRepaint(b));
    // One differing corner is enough to ask for a repaint.
    b.bottomRight = {3, 3};
    EXPECT_TRUE(a.shouldRepaint(b));
    EXPECT_FALSE((HighFidelityScanPainter{10, false, 0.1}).shouldRepaint({10, false, 0.1}));
    EXPECT_TRUE((HighFidelityScanPainter{10, false, 0.1}).shouldRepaint({10, true, 0.1}));
}

}  // namespace
}  // namespace md::onboarding
