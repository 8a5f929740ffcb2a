/*
 * Tests the roll painter from its arithmetic up to whole frames. The first tests check the time
 * scale and the beat lines without painting; later ones paint a small RollState through frame()
 * and probe pixels, compare sprites with plainly drawn shapes, or hold whole frames against stored
 * pictures. Sprites and labels live in caches shared by the whole process, so those tests measure
 * growth or an upper bound. Rendering must be repeatable for the same state, or the stored
 * pictures and the frame comparison at the end would fail.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <cmath>

#include "features/score_viewer/data/roll_simulation.h"
#include "features/score_viewer/widgets/glow_sprites.h"
#include "features/score_viewer/widgets/piano_roll_painter.h"
#include "features/score_viewer/widgets/text_painter_cache.h"
#include "support/image_compare.h"
#include "support/test_support.h"

namespace md {
namespace {

TEST(RollFrameMetrics, VisibleSecondsFollowTheRollHeight) {
    struct Case {
        double rollHeight, seconds, pixelsPerSecond;
    };
    // The scale is 100 px per second as long as the visible span stays within 1.5 to 4 seconds.
    // 100 px would give 1 s and is raised to 1.5; 500 px would give 5 s and is cut to 4, hence 125
    // px per second.
    const Case cases[] = {{250, 2.5, 100}, {100, 1.5, 100 / 1.5}, {500, 4, 125}, {1000, 4, 250}};
    for (const Case& c : cases) {
        const RollFrameMetrics m = rollFrameMetrics(QSizeF(700, c.rollHeight + 100), 100);
        EXPECT_DOUBLE_EQ(m.hitLineY, c.rollHeight);
        EXPECT_DOUBLE_EQ(m.visibleSeconds, c.seconds) << c.rollHeight;
        EXPECT_DOUBLE_EQ(m.pixelsPerSecond, c.pixelsPerSecond) << c.rollHeight;
    }
    // Without a strip the hit line is the bottom edge.
    EXPECT_DOUBLE_EQ(rollFrameMetrics(QSizeF(700, 300), 0).hitLineY, 300);
}

TEST(BeatGrid, At120BpmBeatsZeroToEightAndNoneAtTempoZero) {
    const RollFrameMetrics m = rollFrameMetrics(QSizeF(700, 500), 0);  // 4 s at 125 px/s
    std::vector<std::pair<int, double>> lines;
    forEachBeatLine(0, m, 120, [&](int beat, double y) { lines.emplace_back(beat, y); });
    // At 120 bpm a beat lasts 0.5 s or 62.5 px. The 4 s in view hold beats 0 to 8 with both edges
    // included, which makes nine lines; beat 4 sits at 500 - 4 * 62.5 = 250.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines.front(), (std::pair<int, double>{0, 500}));
    EXPECT_EQ(lines.back(), (std::pair<int, double>{8, 0}));
    EXPECT_DOUBLE_EQ(lines[4].second, 250);

    // NaN needs its own case because comparisons such as bpm <= 0 are false for it.
    for (double bpm : {0.0, -10.0, std::nan("")}) {
        int calls = 0;
        forEachBeatLine(3, m, bpm, [&](int, double) { ++calls; });
        EXPECT_EQ(calls, 0) << bpm;
    }
}

// Whatever the tempo and however far into the piece, a frame walks and
// draws at most one beat line per few pixels; where beats crowd, whole bars.
TEST(BeatGrid, AtAnyTempoAFrameDrawsAFewHundredLinesAtMost) {
    const RollFrameMetrics m = rollFrameMetrics(QSizeF(700, 500), 0);  // 4 s at 125 px/s
    // One line for each minimum gap over the roll's height, plus two for the edges.
    const size_t most = size_t(m.hitLineY / kMinBeatLinePixels) + 2;
    // At 1e300 bpm the beat numbers no longer fit a long long. The bound only limits the lines
    // from above, so drawing none passes there.
    for (double bpm : {120.0, 2000.0, 24000.0, 1e6, 1e9, 1e300})
        for (double t : {0.0, 3601.25, 2e6}) {
            SCOPED_TRACE(testing::Message() << bpm << " bpm at " << t << " s");
            std::vector<std::pair<long long, double>> lines;
            forEachBeatLine(t, m, bpm, [&](long long beat, double y) {
                // Stores at most one line over the limit: enough to fail the check below without
                // filling memory should the walk run away.
                if (lines.size() <= most) lines.emplace_back(beat, y);
            });
            EXPECT_LE(lines.size(), most);
            const long long stride = beatLineStride(m, bpm);
            // Lines are either every beat or whole bars, taken as four beats, so thinning never
            // leaves a line in the middle of a bar.
            EXPECT_TRUE(stride == 1 || stride % 4 == 0) << stride;
            for (size_t i = 0; i < lines.size(); ++i) {
                // Counting from beat zero, not from the first visible beat, keeps the same lines
                // as the roll scrolls.
                EXPECT_EQ(lines[i].first % stride, 0);
                if (i > 0)
                    EXPECT_GE(lines[i - 1].second - lines[i].second, kMinBeatLinePixels - 1e-6);
            }
            // A tempo the roll can show keeps every beat, beat by beat.
            if (bpm <= 2000 && t < 1e6) {
                EXPECT_EQ(stride, 1);
                // 4 s at 2000 bpm hold 133 beats, 3.75 px apart, so the minimum gap must not
                // exceed that.
                EXPECT_GE(lines.size(), size_t(4 * bpm / 60));
            }
        }
}

TEST(PianoRollPainter, RepaintsOnlyForKeyboardFlagLayoutOrStripHeight) {
    RollState s;
    PianoRollPainter a{&s, Qt::yellow, KbLayout{4, 36}, {}, {}, true, 100};
    PianoRollPainter b = a;
    b.layout = KbLayout{4, 36};
    // The accent differs here and still asks for no repaint; an equal layout built afresh does not
    // either.
    b.accent = Qt::red;
    EXPECT_FALSE(b.shouldRepaint(a));
    b.layout = KbLayout{5, 36};
    EXPECT_TRUE(b.shouldRepaint(a));
    // Starting again from a copy leaves one difference at a time.
    b = a;
    b.showKeyboard = false;
    EXPECT_TRUE(b.shouldRepaint(a));
    b = a;
    b.keyboardHeight = 90;
    EXPECT_TRUE(b.shouldRepaint(a));
}

// One frame of a 700 x 400 roll with a 100 px strip.
QImage frame(const RollState& s, int shift = 0, bool keyboard = true, double bpm = 120) {
    QImage img(700, 400, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // With the strip the roll is 300 px high and shows 3 s; without it, 400 px and 4 s. Both come
    // to 100 px per second, on which the row numbers in the tests rely.
    PianoRollPainter roll{&s,
                          QColor::fromRgba(kRollAccent),
                          s.layout,
                          [shift] { return shift; },
                          [bpm] { return bpm; },
                          keyboard,
                          keyboard ? 100.0 : 0.0};
    roll.paint(p, QSizeF(img.size()));
    return img;
}

// At 1.5 s the notes 64 and 48 sound until 2.0, 42 is held from 0 to 6, and 67 is still ahead at
// 2.5. The keys are lit last, once notes and time are in place.
RollState twoHands() {
    RollState s;
    s.time = 1.5;
    s.notes = {{0, 64, 1.0, 1.0, true},
               {1, 48, 1.2, 0.8, false},
               {2, 67, 2.5, 0.5, true},
               {3, 42, 0.0, 6.0, false}};
    lightKeys(s, s.time, 0, kRollAccent);
    return s;
}

QColor at(const QImage& img, const KbLayout& layout, int midi, double y) {
    // The key heights are left at 0 because only horizontal positions are asked for.
    const KeyGeometry g{layout, double(img.width()), 0, 0};
    return img.pixelColor(int(g.centerX(midi)), int(y));
}

TEST(PianoRollPainter, ShiftDecidesColumnAndRange) {
    RollState s;
    s.time = 0;
    s.notes = {{0, 75, 0.5, 1.0, true}};
    const QImage plain = frame(s);
    // At 100 px/s the note spans 50 to 150 px over the hit line at 300.
    EXPECT_GT(at(plain, s.layout, 75, 200).red(), 200);
    const QImage shifted = frame(s, 12);  // 87 lies outside 36..83
    EXPECT_LT(at(shifted, s.layout, 75, 200).red(), 60);
    // The note is left out, not pushed into the last column at the right edge.
    EXPECT_LT(shifted.pixelColor(690, 200).red(), 60);
}

TEST(PianoRollPainter, BothHandsInTheirColoursAndOnlySoundingNotesGlow) {
    const RollState s = twoHands();
    const QImage img = frame(s);
    // Row 280 lies 20 px over the hit line, which is time 1.7, inside both sounding notes.
    const QColor right = at(img, s.layout, 64, 280);
    const QColor left = at(img, s.layout, 48, 280);
    EXPECT_GT(right.red(), 220);
    EXPECT_LT(right.blue(), 150);
    EXPECT_GT(left.blue(), 220);
    // A glow spills beside a sounding note, not beside one still ahead.
    const KeyGeometry g{s.layout, 700, 0, 0};
    // 4 px beyond the note's own edge, where only a glow can add colour.
    const double besideSounding = g.centerX(64) + g.noteColumnWidth(64) / 2 + 4;
    const double besideAhead = g.centerX(67) + g.noteColumnWidth(67) / 2 + 4;
    // Time 2.7 falls inside the note at 2.5 to 3.0 and maps to 300 - 120 = row 180.
    const double aheadY = 300 - (2.7 - 1.5) * 100;
    const QColor glow = img.pixelColor(int(besideSounding), 280);
    const QColor dark = img.pixelColor(int(besideAhead), int(aheadY));
    EXPECT_GT(glow.red(), dark.red() + 20);
}

TEST(PianoRollPainter, WithoutKeyboardTheHitLineIsTheBottomEdge) {
    RollState s;
    const QImage img = frame(s, 0, false);
    // The accent line ends at the bottom edge.
    EXPECT_GT(img.pixelColor(350, 399).red(), 150);
    // Row 300 is where the line would be with a strip; here it is plain background.
    EXPECT_LT(img.pixelColor(350, 300).red(), 60);
}

TEST(PianoRollPainter, EmptyCanvasDrawsNothing) {
    RollState s;
    QImage img(10, 10, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    PianoRollPainter roll{&s, Qt::yellow, s.layout, {}, {}, true, 0};
    // A zero width and a negative height each end the paint before even the background is drawn,
    // so the image stays transparent.
    roll.paint(p, QSizeF(0, 10));
    roll.paint(p, QSizeF(10, -1));
    p.end();
    EXPECT_EQ(img.pixelColor(5, 5).alpha(), 0);
}

// A label is made once per bar shown; a long piece shows many bars, so the
// labels kept are bounded, and crowded bars are labelled only in part.
TEST(PianoRollPainter, BarLabelsStayBoundedOverALongPieceAtAnyTempo) {
    RollState s;
    for (double bpm : {120.0, 24000.0, 1e9}) {
        SCOPED_TRACE(bpm);
        size_t grownMost = 0;
        for (int f = 0; f < 40; ++f) {
            // Each frame moves on by 4 s while only 3 s are visible, so successive frames show
            // different stretches of the piece.
            s.time = 5000.0 + 4.0 * f;
            const size_t before = TextPainterCache::size();
            frame(s, 0, true, bpm);
            if (TextPainterCache::size() > before)
                grownMost = std::max(grownMost, TextPainterCache::size() - before);
            EXPECT_LE(TextPainterCache::size(), TextPainterCache::kCapacity);
        }
        // Growth in one frame is limited by the label spacing: as many as fit into 300 px, plus
        // two at the edges.
        EXPECT_LE(grownMost, size_t(300 / kMinBarLabelPixels) + 2);  // 300 px of roll
    }
}

TEST(GlowSprites, MadeOncePerSizeAndColour) {
    QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    const size_t before = glowSpriteCount();
    for (int i = 0; i < 50; ++i) {
        // The height grows from 80 to 129 px and the circle's opacity from 0 to 0.98, yet neither
        // may create a new sprite: the tall rectangle stretches one, and opacity is applied on
        // drawing.
        paintBlurredRoundedRect(p, QRectF(20, 20, 18, 80 + i), 5, 8.8, Qt::yellow);  // tall: sliced
        paintBlurredCircle(p, QPointF(100, 100), 10, 32.0 / 3, Qt::yellow, i / 50.0);
    }
    EXPECT_EQ(glowSpriteCount(), before + 2);
    const size_t labels = TextPainterCache::size();
    RollState s = twoHands();
    frame(s);
    frame(s);
    EXPECT_LE(TextPainterCache::size(), labels + 8);  // bar and octave labels, once each
}

TEST(GlowSprites, BlurKeepsTheMassAndSpreadsItEvenly) {
    QImage mask(41, 41, QImage::Format_Alpha8);
    mask.fill(0);
    // An 11 x 11 square centred on (20, 20), so the mass going in is 255 * 121. The margin of 15
    // px on each side keeps the blur from losing any of it over the edge.
    for (int y = 15; y <= 25; ++y)
        for (int x = 15; x <= 25; ++x) mask.scanLine(y)[x] = 255;
    const QImage out = blurAlpha(mask, 3);
    long sum = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) sum += out.constScanLine(y)[x];
    EXPECT_NEAR(double(sum), 255.0 * 121, 255.0 * 121 * 0.02);
    EXPECT_GT(out.constScanLine(20)[13], 0);        // spread beyond the square
    EXPECT_LT(out.constScanLine(20)[15], 255);      // and softened at its edge
    // Columns 12 and 28 are both 8 px from the centre; the next line compares a row with a column
    // in the same way, so both blur directions must agree.
    EXPECT_EQ(out.constScanLine(20)[12], out.constScanLine(20)[28]);  // symmetric
    EXPECT_EQ(out.constScanLine(12)[20], out.constScanLine(20)[12]);
}

TEST(GlowSprites, RoundedBarsOfAnyHeightRunFromTopToBottomColour) {
    // Short bars come whole from a sprite, tall ones from ends and a
    // stretched middle: both must run the gradient over the bar's full height.
    const QColor top(255, 0, 0), bottom(0, 0, 255);
    for (bool antialias : {false, true})
        for (int h : {12, 40, 64, 65, 300}) {
            QImage img(60, 340, QImage::Format_ARGB32_Premultiplied);
            img.fill(Qt::transparent);
            {
                // The painter's scope ends before the pixels are read, so drawing is finished by
                // then.
                QPainter p(&img);
                p.setRenderHint(QPainter::Antialiasing, antialias);
                paintRoundedBar(p, QRectF(10, 20, 24, h), 5, top, bottom);
            }
            const std::string name = std::to_string(h) + (antialias ? " antialiased" : "");
            // The middle of a bar that spans x 10 to 34, clear of the rounded corners.
            const int cx = 22;
            // The two end rows must carry the exact colours; the gradient formula is checked only
            // from row 25 to five rows before the end, clear of the 5 px corners.
            EXPECT_EQ(img.pixelColor(cx, 20), top) << name;
            EXPECT_EQ(img.pixelColor(cx, 20 + h - 1), bottom) << name;
            EXPECT_EQ(img.pixelColor(cx, 19).alpha(), 0) << name;
            EXPECT_EQ(img.pixelColor(cx, 20 + h).alpha(), 0) << name;
            EXPECT_LT(img.pixelColor(10, 20).alpha(), 160) << name;  // a rounded corner
            for (int y = 25; y < 20 + h - 5; ++y) {
                // Colour is taken at the row's centre. For h = 40, row 39 gives t = 19.5 / 40 =
                // 0.4875, so red is about 131 and blue about 124.
                const double t = (y + 0.5 - 20) / h;
                const QColor c = img.pixelColor(cx, y);
                EXPECT_NEAR(c.red(), 255 * (1 - t), 3) << name << " row " << y;
                EXPECT_NEAR(c.blue(), 255 * t, 3) << name << " row " << y;
                EXPECT_EQ(img.pixelColor(10, y), c) << name << " row " << y;  // full width
            }
        }
}

TEST(GlowSprites, SparksFromSpritesMatchDrawnEllipses) {
    struct Case {
        QPointF center;
        double radius, opacity;
        int tolerance;
    };
    // Sprites sit within a sixteenth of a pixel of the ellipse: edge pixels
    // may drift a little, the spark's mass may not.
    const Case cases[] = {
        {{10, 10}, 1, 1, 24},
        {{10.3, 10.8}, 0.4, 1, 24},
        {{10.55, 9.1}, 2.6, 0.7, 24},
        {{10.49, 10.51}, 1.63, 0.2, 24},
        {{10.2, 10.7}, 9, 1, 0},  // large: drawn as an ellipse
    };
    const QColor spark(0xF3, 0xC9, 0x69);
    for (const Case& c : cases) {
        QImage want(24, 24, QImage::Format_ARGB32_Premultiplied), got = want;
        for (QImage* img : {&want, &got}) {
            img->fill(QColor(0x07, 0x0C, 0x18));
            QPainter p(img);
            p.setRenderHint(QPainter::Antialiasing);
            if (img == &got) {
                // Only this image goes through the code under test; the other gets a plain
                // antialiased ellipse with the opacity carried in the brush.
                paintDisc(p, c.center, c.radius, spark, c.opacity);
                continue;
            }
            QColor faded = spark;
            faded.setAlphaF(float(c.opacity));
            p.setPen(Qt::NoPen);
            p.setBrush(faded);
            p.drawEllipse(c.center, c.radius, c.radius);
        }
        int most = 0;
        long wantSum = 0, gotSum = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) {
                // Red is compared because it has the widest range here, from 7 in the background
                // to 243 in the spark.
                most = std::max(most, std::abs(qRed(want.pixel(x, y)) - qRed(got.pixel(x, y))));
                wantSum += qRed(want.pixel(x, y)) - 7;  // over the background's red
                gotSum += qRed(got.pixel(x, y)) - 7;
            }
        EXPECT_LE(most, c.tolerance) << c.radius << " at " << c.center.x() << "," << c.center.y();
        // The fixed 20 matters for tiny sparks: radius 0.4 covers about half a pixel, a sum near
        // 119, of which 5 % would be only 6.
        EXPECT_NEAR(double(gotSum), double(wantSum), 0.05 * double(wantSum) + 20) << c.radius;
    }
}

// Frames compared with stored pictures; MELODRIFT_UPDATE_GOLDEN=1 rewrites them.
void expectGolden(const QImage& img, const QString& name) {
    // The fatal checks leave this helper only, not the calling test, so a caller must not do work
    // afterwards that depends on a match.
    const QString path =
        test::testsDir() + QStringLiteral("/features/score_viewer/widgets/golden/") + name;
    // In update mode the frame is stored and nothing is compared, so such a run proves nothing
    // about the picture.
    if (qEnvironmentVariableIsSet("MELODRIFT_UPDATE_GOLDEN")) {
        ASSERT_TRUE(img.save(path));
        return;
    }
    QImage want(path);
    ASSERT_FALSE(want.isNull()) << path.toStdString();
    // A loaded PNG may come in another pixel format; both sides are brought to the same one before
    // comparing.
    want = want.convertToFormat(img.format());
    ASSERT_EQ(want.size(), img.size());
    // Counts pixels that differ by more than 24. Up to one in 200 may do so, which is 1400 of a
    // 700 x 400 frame.
    int off = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            off += test::channelDifference(img.pixel(x, y), want.pixel(x, y)) > 24;
        }
    // Text rasterises a little differently from machine to machine.
    EXPECT_LE(off, img.width() * img.height() / 200) << name.toStdString();
}

TEST(PianoRollGolden, BothHandsSoundingWithTheStrip) {
    expectGolden(frame(twoHands()), QStringLiteral("roll_two_hands.png"));
}

TEST(PianoRollGolden, BurstsOverTheHitLine) {
    RollState s = twoHands();
    const KeyGeometry g{s.layout, 700, 0, 0};
    // The stored picture can only match if spawnHit() gives the same particles for the same
    // arguments, so its result must not depend on chance between runs.
    spawnHit(s.particles, kRollAccent, g.centerX(64), 300, 1.0, 1);
    spawnHit(s.particles, kRollLeftHand, g.centerX(48), 300, 0.75, 3);
    // A single step of 20 ms moves the particles off their starting point.
    integrateParticles(s.particles, 0.02);
    expectGolden(frame(s), QStringLiteral("roll_bursts.png"));
}

TEST(PianoRollGolden, CompactWithoutKeyboard) {
    RollState s = twoHands();
    // A narrower layout replaces the default one; the notes 42 to 67 all lie inside 40 to 70.
    s.layout = KbLayout::forRange(40, 70);
    expectGolden(frame(s, 0, false), QStringLiteral("roll_compact.png"));
}

// A long roll is painted from the notes near its time alone, and the frame
// is the one painted from all of them.
TEST(PianoRollPainter, AFrameOfALongRollLooksOnlyAtTheNotesNearItsTime) {
    std::vector<RollNote> notes;
    // Notes start every 0.25 s and mostly last 0.4 s, but every 89th is held for 16 s. A search
    // that looked only at recent starts would lose those: at 9998 s, note 39961 began at 9990.25,
    // 31 notes earlier, and sounds until 10006.25.
    for (int i = 0; i < 40000; ++i)
        notes.push_back({i, 36 + (i * 5) % 48, 0.25 * i, i % 89 == 0 ? 16.0 : 0.4, i % 3 != 0});
    RollState windowed;
    // Going through setRollNotes() is what lets the painter narrow its search; the plain
    // assignment below does not.
    setRollNotes(windowed, notes);
    RollState whole;
    whole.notes = notes;  // not known to be in order: every note is looked at
    for (const double t : {0.0, 4000.05, 9998.0}) {
        windowed.time = whole.time = t;
        QImage a(700, 500, QImage::Format_ARGB32_Premultiplied), b = a;
        PianoRollPainter painter;
        painter.bpm = [] { return 120.0; };
        painter.keyboardHeight = 100;
        painter.state = &windowed;
        {
            QPainter p(&a);
            painter.paint(p, QSizeF(700, 500));
        }
        // Looking back 16 s covers 64 notes and the 4 s ahead another 16, so 200 leaves room while
        // staying far below 40000.
        EXPECT_LT(painter.notesExamined, 200u) << t;
        painter.state = &whole;
        {
            QPainter p(&b);
            painter.paint(p, QSizeF(700, 500));
        }
        // The same painter object is used again, so the count has to restart with each paint.
        EXPECT_EQ(painter.notesExamined, notes.size());
        EXPECT_TRUE(a == b) << t;
    }
}

}  // namespace
}  // namespace md
