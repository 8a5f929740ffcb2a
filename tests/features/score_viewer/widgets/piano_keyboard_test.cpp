/*
 * Checks the painted piano keyboard and the label cache behind it by rendering into an off-screen
 * image and reading pixels back. Where a test probes a key, it finds the spot through KeyGeometry,
 * so the expectations follow the layout instead of fixed coordinates. The label cache is shared by
 * the whole process and outlives a single test, so tests compare entry addresses or sizes taken on
 * the spot and do not count on an empty start.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "features/score_viewer/widgets/piano_keyboard.h"
#include "features/score_viewer/widgets/text_painter_cache.h"

namespace md {
namespace {

// Has to equal the accent the painter uses when none is passed, because paint() below passes none.
const QColor kAccent(0xF3, 0xC9, 0x69);

QImage paint(int width, int height, std::set<int> keys) {
    QImage img(width, height, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    PianoKeyboardPainter(KbLayout::forWidth(width), std::move(keys))
        .paint(p, QSizeF(width, height));
    return img;
}

// A white key's colour low on the key, away from labels and black keys.
QColor whiteKeyColour(const QImage& img, const KbLayout& layout, int whiteIndex) {
    const KeyGeometry g{layout, double(img.width()), double(img.height())};
    const QRectF r = g.whiteKeyRect(whiteIndex);
    // 70 % down is row 84 of a 120 px image.
    return img.pixelColor(int(r.center().x()), int(img.height() * 0.7));
}

// The margins absorb blending and shading, yet plain white still fails: its green is 54 off and
// its blue 150 off.
bool isAccent(const QColor& c) {
    return std::abs(c.red() - kAccent.red()) < 12 && std::abs(c.green() - kAccent.green()) < 24 &&
           std::abs(c.blue() - kAccent.blue()) < 24;
}

TEST(PianoKeyboard, AWidthChoosesItsOctavesAndLightsTheirEnds) {
    struct Case {
        int width;
        KbLayout layout;
        int lowest, highest;  // C and B at the ends
    };
    // The end notes follow from the layout: 4 octaves from 36 end at 36 + 48 - 1 = 83, and 7
    // octaves from 24 end at 24 + 84 - 1 = 107.
    const Case cases[] = {{700, {4, 36}, 36, 83}, {1200, {7, 24}, 24, 107}};
    for (const Case& c : cases) {
        EXPECT_EQ(KbLayout::forWidth(c.width), c.layout);
        const QImage img = paint(c.width, 120, {c.lowest, c.highest});
        const int last = c.layout.whiteKeys() - 1;
        EXPECT_TRUE(isAccent(whiteKeyColour(img, c.layout, 0))) << c.width;
        EXPECT_TRUE(isAccent(whiteKeyColour(img, c.layout, last))) << c.width;
        // The neighbour of a lit key stays unlit, so the highlight is confined to its own key.
        EXPECT_FALSE(isAccent(whiteKeyColour(img, c.layout, 1))) << c.width;
    }
}

TEST(PianoKeyboard, ABlackKeyLightsOverItsCentre) {
    // Must be what forWidth(700) returns, since paint() picks its layout from the width and the
    // rectangles here would otherwise miss.
    const KbLayout layout{4, 36};
    const QImage img = paint(700, 120, {37});
    const KeyGeometry g{layout, 700, 120};
    const QRectF black = g.blackKeyRect(37);
    EXPECT_TRUE(isAccent(img.pixelColor(int(black.center().x()), int(black.center().y()))));
    const QRectF other = g.blackKeyRect(39);
    EXPECT_FALSE(isAccent(img.pixelColor(int(other.center().x()), int(other.center().y()))));
}

TEST(PianoKeyboard, ANoteOutsideTheLayoutLightsNothing) {
    // 100 lies above 83, the top note at this width. The second check proves that the image
    // comparison would notice a lit key.
    EXPECT_EQ(paint(700, 120, {100}), paint(700, 120, {}));
    EXPECT_NE(paint(700, 120, {60}), paint(700, 120, {}));
}

TEST(PianoKeyboard, LabelsGrowAbove110Pixels) {
    EXPECT_EQ(PianoKeyboardPainter::labelPixelSize(110), 8);
    EXPECT_EQ(PianoKeyboardPainter::labelPixelSize(111), 9);
    // Both sizes land in the process-wide cache once each.
    paint(700, 110, {});
    // The first paint has filled in whatever labels were lacking, so a second identical one must
    // add nothing.
    const size_t after = TextPainterCache::size();
    paint(700, 110, {});
    EXPECT_EQ(TextPainterCache::size(), after);
    const QImage small = paint(700, 110, {});
    const QImage large = paint(700, 111, {});
    // The label of C2 sits 4 pixels above the bottom; a larger font reaches higher.
    auto inkTop = [](const QImage& img) {
        // Scans downwards and returns the distance from the bottom edge, so images 110 and 111 px
        // high compare fairly; 0 means no dark pixel in the lower half.
        for (int y = 0; y < img.height(); ++y)
            for (int x = 4; x < 14; ++x)
                if (qGray(img.pixel(x, y)) < 200 && y > img.height() / 2) return img.height() - y;
        return 0;
    };
    EXPECT_GT(inkTop(large), inkTop(small));
}

TEST(PianoKeyboard, RepaintsForANewSetOrLayoutOnly) {
    const PianoKeyboardPainter a(KbLayout{4, 36}, {60});
    // A separately built painter with equal layout, keys and accent counts as unchanged.
    EXPECT_FALSE(PianoKeyboardPainter(KbLayout::forWidth(700), {60}).shouldRepaint(a));
    EXPECT_TRUE(PianoKeyboardPainter(KbLayout{4, 36}, {60, 64}).shouldRepaint(a));
    EXPECT_TRUE(PianoKeyboardPainter(KbLayout{5, 36}, {60}).shouldRepaint(a));
    EXPECT_TRUE(PianoKeyboardPainter(KbLayout{4, 36}, {60}, Qt::red).shouldRepaint(a));
}

TEST(TextPainterCache, OneEntryPerTextAndStyle) {
    const LabelStyle style{QStringLiteral("JetBrains Mono"), 9, 600, Qt::black};
    const TextPainter& first = TextPainterCache::get(QStringLiteral("bar 7"), style);
    const TextPainter& again = TextPainterCache::get(QStringLiteral("bar 7"), style);
    EXPECT_EQ(&first, &again);
    LabelStyle red = style;
    red.color = Qt::red;
    EXPECT_NE(&TextPainterCache::get(QStringLiteral("bar 7"), red), &first);
    // Reads the first entry after further lookups, so adding another style must leave the
    // reference valid.
    EXPECT_GT(first.size().width(), 0);
}

// Every bar of a long piece has a label of its own: only the texts used
// last are kept, and one asked for again within them is the same one.
TEST(TextPainterCache, KeepsOnlyTheTextsUsedLast) {
    const LabelStyle style{QStringLiteral("JetBrains Mono"), 9, 500, Qt::white};
    const TextPainter& kept = TextPainterCache::get(QStringLiteral("kept"), style);
    for (int bar = 0; bar < 3 * int(TextPainterCache::kCapacity); ++bar) {
        TextPainterCache::get(QStringLiteral("bar %1").arg(bar), style);
        // Asking again every 64 bars keeps this entry among the recent ones, which needs a
        // capacity above 64.
        if (bar % 64 == 0) EXPECT_EQ(&TextPainterCache::get(QStringLiteral("kept"), style), &kept);
        ASSERT_LE(TextPainterCache::size(), TextPainterCache::kCapacity);
    }
    const QString last = QStringLiteral("bar %1").arg(3 * TextPainterCache::kCapacity - 1);
    EXPECT_EQ(TextPainterCache::get(last, style).text(), last);
    EXPECT_EQ(TextPainterCache::size(), TextPainterCache::kCapacity);
}

}  // namespace
}  // namespace md
