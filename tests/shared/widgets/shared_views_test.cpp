/*
 * Checks shared widgets and painters mostly through the numbers behind their drawing: scales,
 * opacities, levels, text widths and particle positions. Animated ones are driven by hand, by
 * setting a progress, passing a time or calling a tick, so no result depends on the clock. Text
 * widths are measured with the font at hand instead of being written down. The thumbnail cache
 * outlives single widgets, so its test compares growth and not absolute size.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include "shared/widgets/confetti_overlay.h"
#include "shared/widgets/melodrift_mark.h"
#include "shared/widgets/pulsing_dot.h"
#include "shared/widgets/score_thumbnail.h"
#include "shared/widgets/snack_bar.h"
#include "shared/widgets/waveform.h"
#include "shared/widgets/word_elide.h"

using namespace md;

namespace {

TEST(BrandMark, RingCurlAndSize) {
    EXPECT_DOUBLE_EQ(MelodriftMark::ringScale(0), 0.85);
    EXPECT_DOUBLE_EQ(MelodriftMark::ringOpacity(0), 0.8);
    // The ring grows as it fades: at the end of its run it is at its largest and fully
    // transparent.
    EXPECT_DOUBLE_EQ(MelodriftMark::ringScale(1), 1.6);
    EXPECT_DOUBLE_EQ(MelodriftMark::ringOpacity(1), 0.0);
    MelodriftMark mark(140);
    // The widget's side is twice the number given to the constructor, 2 × 140 = 280.
    EXPECT_EQ(mark.size(), QSize(280, 280));
    mark.setProgressForTesting(1.0);
    EXPECT_DOUBLE_EQ(mark.value(), 1.0);
    mark.setProgressForTesting(0.5);
    EXPECT_GT(mark.value(), 0.5);  // ease-out runs ahead of the clock

    const MelodriftCurlPainter curl;
    const QSizeF area(100, 100);
    EXPECT_NEAR(curl.strokeWidthFor(area), 13, 1e-9);
    const QRectF b = MelodriftCurlPainter::glyph().boundingRect();
    // The glyph's longer side is scaled to 87 and the stroke is 13 wide. Half a stroke sticks out
    // at either end, so the inked curl spans 87 + 13 = 100, the full side of the area.
    EXPECT_NEAR(std::max(b.width(), b.height()) * curl.scaleFor(area), 87, 1e-6);
    EXPECT_EQ(&MelodriftCurlPainter::glyph(), &MelodriftCurlPainter::glyph());  // built once
}

TEST(WordElide, CutsBetweenWordsOnly) {
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics fm(font);
    const QString formats = QStringLiteral("MP3 · WAV · FLAC · M4A · YouTube · Spotify");
    const QString piano = QStringLiteral("Full 88-key stage piano · vintage analog controls");
    // Gives the exact width a text needs. The cases state their room as "just enough for this much
    // text", which holds for whatever font the machine supplies.
    const auto fits = [&](const QString& text) { return fm.horizontalAdvance(text); };
    struct Case {
        QString text;
        int width;
        QString expected;
    };
    const Case cases[] = {
        {formats, fits(formats), formats},
        {formats, fits(QStringLiteral("MP3 · WAV · FLAC · M4A · Yo")), QStringLiteral("MP3 · WAV · FLAC · M4A…")},
        {piano, fits(QStringLiteral("Full 88-key stage piano · vintage anal…")),
         QStringLiteral("Full 88-key stage piano · vintage…")},
        // A dangling separator is dropped with the word after it.
        {piano, fits(QStringLiteral("Full 88-key stage piano · vin")), QStringLiteral("Full 88-key stage piano…")},
    };
    for (const Case& c : cases) {
        const QString out = elideAtWord(fm, c.text, c.width);
        EXPECT_EQ(out.toStdString(), c.expected.toStdString()) << c.width;
        // The ellipsis counts towards the width too, so the result as a whole must fit.
        EXPECT_LE(fits(out), c.width);
    }
    // One word wider than the room is the only thing cut inside.
    const QString single = elideAtWord(fm, QStringLiteral("Supercalifragilistic"), fits(QStringLiteral("Superca")));
    // Only the ending and the width are checked, because how many letters remain beside the
    // ellipsis depends on the font.
    EXPECT_TRUE(single.endsWith(QStringLiteral("…")));
    EXPECT_LE(fits(single), fits(QStringLiteral("Superca")));
}

TEST(Waveform, LevelsFollowTheShapeTable) {
    // Resting: 0.35 of the table, at least 0.15.
    EXPECT_DOUBLE_EQ(Waveform::barLevel(0, 0.3, false), 0.15);  // 0.35 × 0.4 = 0.14 → 0.15
    // 0.35 × 0.95 = 0.3325 lies above the floor of 0.15, so this bar shows the plain product.
    EXPECT_DOUBLE_EQ(Waveform::barLevel(8, 0.3, false), 0.35 * 0.95);
    // The table repeats after 18 bars; the phase moves on by 9 radians.
    EXPECT_DOUBLE_EQ(Waveform::shapeAt(18), Waveform::shapeAt(0));
    const double t = 0.2;
    // The sine is mapped from -1..1 to 0..1, then to 0.3..1, and scaled by the table value 0.4
    // that bar 18 shares with bar 0. At t = 0.2 this comes to about 0.12, so the clamp below lifts
    // it to 0.15.
    const double expected = ((std::sin(2 * M_PI * t - 9) * 0.5 + 0.5) * 0.7 + 0.3) * 0.4;
    EXPECT_NEAR(Waveform::barLevel(18, t, true), std::clamp(expected, 0.15, 1.0), 1e-12);
    // Forty bars run through the 18-entry table more than twice, over a whole cycle of the phase.
    for (int i = 0; i < 40; ++i)
        for (double s = 0; s <= 1; s += 0.05) {
            EXPECT_GE(Waveform::barLevel(i, s, true), 0.15);
            EXPECT_LE(Waveform::barLevel(i, s, true), 1.0);
        }
}

TEST(Waveform, TurningAnimationOffFreezesTheController) {
    Waveform w(12, Qt::yellow, 9, 44, true);
    EXPECT_TRUE(w.isRunning());
    w.setAnimate(false);
    EXPECT_FALSE(w.isRunning());
    w.setAnimate(true);
    EXPECT_TRUE(w.isRunning());
    Waveform resting(12, Qt::yellow, 9, 44, false);
    EXPECT_FALSE(resting.isRunning());
}

TEST(PulsingDot, ScaleAndOpacityRanges) {
    // The easing must hit both ends exactly, or the dot would not reach its limits: scale 0.55 to
    // 1 and opacity 0.35 to 1.
    EXPECT_DOUBLE_EQ(PulsingDot::scaleAt(PulsingDot::easedAt(0)), 0.55);
    EXPECT_DOUBLE_EQ(PulsingDot::opacityAt(PulsingDot::easedAt(0)), 0.35);
    EXPECT_DOUBLE_EQ(PulsingDot::scaleAt(PulsingDot::easedAt(1)), 1.0);
    EXPECT_DOUBLE_EQ(PulsingDot::opacityAt(PulsingDot::easedAt(1)), 1.0);
}

TEST(Confetti, BurstRainCapAndRemoval) {
    // A fixed random sequence makes the run repeatable.
    double seed = 0.1234;
    // Keeps the fraction of seed × 9301 + 0.49297, so values stay from 0 to below 1. The first
    // call gives 1147.7434 + 0.49297 = 1148.23637, hence 0.23637. The seed is captured by
    // reference, so copies of the function carry on one sequence.
    auto random = [&seed] {
        seed = std::fmod(seed * 9301 + 0.49297, 1.0);
        return seed;
    };
    ConfettiOverlay overlay(nullptr, random);
    // With the ticker stopped, particles move only through the explicit tick() calls below.
    overlay.stopTicker();
    overlay.tick();  // no area yet: nothing
    EXPECT_TRUE(overlay.particles().isEmpty());
    overlay.layoutWith(QSize(400, 300));
    EXPECT_EQ(overlay.particles().size(), 110);
    overlay.layoutWith(QSize(800, 600));  // the first size stays
    EXPECT_EQ(overlay.areaSize(), QSize(400, 300));
    // The second layout must not add particles either: a repeated layout would otherwise start the
    // show again.
    EXPECT_EQ(overlay.particles().size(), 110);
    for (const auto& p : overlay.particles().mid(0, 80)) {
        EXPECT_GE(p.size, 5);
        EXPECT_LT(p.size, 12);
    }
    for (int i = 0; i < 2000; ++i) {
        overlay.tick();
        ASSERT_LE(overlay.particles().size(), ConfettiOverlay::kCap);
        // Particles that have left the area at the bottom must be gone after the tick. The limit
        // is the height of the first layout, 300, plus the particle's own size.
        for (const auto& p : overlay.particles()) ASSERT_LE(p.y, 300 + p.size);
    }
}

TEST(Confetti, ParticleStepHasNoGravity) {
    ConfettiParticle p;
    p.vy = -100;
    p.vx = 0;
    p.wobblePhase = 0;
    p.advance();
    // One step is 0.016 s: -100 × 0.016 = -1.6 from a start at 0. An unchanged vy afterwards shows
    // that nothing accelerates the particle.
    EXPECT_DOUBLE_EQ(p.y, -1.6);
    EXPECT_DOUBLE_EQ(p.vy, -100);
}

TEST(ScoreThumbnail, CacheAndPlaceholder) {
    QImage img(4, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    const QString text = QString::fromLatin1(png.toBase64());

    // The cache is shared by the thumbnails of the whole process and may already hold entries,
    // hence the comparison with its size at the start.
    const auto before = ScoreThumbnail::cacheSize();
    ScoreThumbnail a(text), b(text);
    EXPECT_FALSE(a.showsPlaceholder());
    // Two thumbnails of the same text share one entry.
    EXPECT_EQ(ScoreThumbnail::cacheSize(), before + 1);
    ScoreThumbnail notImage(QString::fromLatin1(QByteArray("plain text").toBase64()));
    EXPECT_TRUE(notImage.showsPlaceholder());
    // Text that decodes to bytes but not to an image takes an entry as well, although the widget
    // shows the placeholder.
    EXPECT_EQ(ScoreThumbnail::cacheSize(), before + 2);
    ScoreThumbnail none;
    EXPECT_TRUE(none.showsPlaceholder());
    ScoreThumbnail invalid(QStringLiteral("!!not base64!!"));
    EXPECT_TRUE(invalid.showsPlaceholder());
    // Characters outside the base64 alphabet make the whole text invalid; they are not skipped to
    // decode the rest.
    EXPECT_TRUE(ScoreThumbnail::decodedBytes(QStringLiteral("!!not base64!!")).isEmpty());
}

TEST(ScoreThumbnail, PlaceholderForms) {
    EXPECT_TRUE(SheetMusicPlaceholderPainter::isSmallForm(79));
    EXPECT_FALSE(SheetMusicPlaceholderPainter::isSmallForm(80));
    EXPECT_DOUBLE_EQ(SheetMusicPlaceholderPainter::staffTop(0, 64), 6);
    EXPECT_DOUBLE_EQ(SheetMusicPlaceholderPainter::staffTop(1, 64), 22);
    // At height 64 the staves are evenly spaced, 16 apart: 6, 22, 38.
    EXPECT_DOUBLE_EQ(SheetMusicPlaceholderPainter::staffTop(2, 64), 38);
    // Both forms paint something inked.
    for (int w : {48, 200}) {
        // Widths 48 and 200 lie on either side of the limit of 80, while the height stays the
        // same.
        QImage out(w, 80, QImage::Format_ARGB32);
        out.fill(Qt::white);
        QPainter p(&out);
        SheetMusicPlaceholderPainter().paint(p, QSizeF(w, 80));
        p.end();
        bool inked = false;
        for (int y = 0; y < out.height() && !inked; ++y)
            for (int x = 0; x < out.width(); ++x)
                if (out.pixel(x, y) != qRgb(255, 255, 255)) {
                    inked = true;
                    break;
                }
        EXPECT_TRUE(inked) << w;
    }
}

}  // namespace

namespace {

// The text looks like markup with an image in it. It must come back unchanged and in plain format,
// since a label left to detect the format itself would render the tags and load the image.
TEST(SnackBarText, FileSuppliedTextIsNeverRichText) {
    QWidget window;
    window.resize(600, 400);
    const QString text =
        QStringLiteral("Imported <img src=\"/usr/share/pixmaps/debian-logo.png\"> <b>x</b>");
    SnackBar* bar = SnackBar::show(&window, text, SnackKind::success);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->textFormat(), Qt::PlainText);
    EXPECT_EQ(bar->text(), text);
}

}  // namespace
