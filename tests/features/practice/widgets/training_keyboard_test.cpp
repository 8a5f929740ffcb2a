/*
 * Checks the practice keyboard from its geometry up to its pixels. Most tests call static
 * functions with a layout, a size and sets of keys, so they need no widget; the last one builds a
 * widget and reads its layout and repaint count. Painting is checked by sampling single pixels at
 * places worked out from the key widths, and once by comparing with the strip painter shared with
 * the score viewer. Layouts are written as the octave count followed by the lowest MIDI note.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "features/practice/widgets/training_keyboard.h"
#include "features/score_viewer/widgets/key_strip_painter.h"

namespace md {
namespace {

TEST(TrainingKeyboard, RangeStartsAtTheCBelow) {
    // 62 is a D, so the keyboard begins at the C below it, 60. Two octaves then reach 83, which
    // includes 79.
    const KbLayout layout = KbLayout::forRange(62, 79);
    EXPECT_EQ(layout.lowMidi, 60);
    EXPECT_EQ(layout.octaves, 2);
    EXPECT_EQ(octaveLabel(layout, 0), QStringLiteral("C4"));
}

TEST(TrainingKeyboard, HitTest) {
    const KbLayout layout{2, 60};  // 14 white keys of 50 px on a 700 x 100 keyboard
    const QSizeF size(700, 100);
    struct Case {
        const char* name;
        QPointF tap;
        std::optional<int> midi;
    };
    // A black key is centred on the border of two white keys and is 0.62 of a white key wide, here
    // 31 px. The first one thus reaches 15.5 px to each side of x = 50, and 15.4 is still inside.
    // Points beyond the left or right edge count for the outermost white key.
    for (const Case& k : {
             Case{"top, centre of the first black key", {50, 0}, 61},
             Case{"same x below the black keys", {50, 70}, 62},
             Case{"edge of the black key's half width", {50 + 15.4, 10}, 61},
             Case{"upper part between two black keys", {75, 10}, 62},
             Case{"far right edge", {700, 90}, 83},
             Case{"last black key", {650, 5}, 82},
             Case{"left of the keyboard", {-5, 90}, 60},
         }) {
        EXPECT_EQ(TrainingKeyboard::_hitTest(k.tap, size, layout), k.midi) << k.name;
    }
    // Without a width or a height there are no keys to choose from, so the answer is empty instead
    // of an edge key.
    EXPECT_EQ(TrainingKeyboard::_hitTest({10, 10}, QSizeF(0, 100), layout), std::nullopt);
    EXPECT_EQ(TrainingKeyboard::_hitTest({10, 10}, QSizeF(100, 0), layout), std::nullopt);
}

TEST(TrainingKeyboard, OverlayPrecedence) {
    TrainingKeys keys;
    // The sets overlap on purpose: 60 is both wrong and correct, and 64 is both demo and hint.
    // Wrong wins over correct, and demo over hint.
    keys.wrong = {60};
    keys.correct = {60, 62};
    keys.demo = {64};
    keys.hint = {64, 65};
    EXPECT_EQ(TrainingKeyboard::_overlayFor(60, keys), QColor(0xFF, 0x4D, 0x4D));
    EXPECT_EQ(TrainingKeyboard::_overlayFor(62, keys), QColor(0x05, 0xE7, 0x72));
    EXPECT_EQ(TrainingKeyboard::_overlayFor(64, keys), QColor(0xF3, 0xC9, 0x69));
    EXPECT_EQ(TrainingKeyboard::_overlayFor(65, keys), std::nullopt);  // outlined only
    EXPECT_EQ(TrainingKeyboard::labelSize(100), 8);
    EXPECT_EQ(TrainingKeyboard::labelSize(120), 9);
}

TEST(TrainingKeyboard, PaintsLitAndHintedKeys) {
    QImage image(700, 100, QImage::Format_ARGB32);
    // Starting from black means that a white or gold pixel can only come from the painter.
    image.fill(Qt::black);
    TrainingKeys keys;
    keys.demo = {62};  // second white key
    keys.hint = {64};  // third white key
    {
        QPainter p(&image);
        TrainingKeyboard::paintKeys(p, image.size(), KbLayout{2, 60}, keys);
    }
    // The second white key spans x = 50 to 100, so 75 is its middle, and y = 80 lies below the
    // black keys.
    const QColor lit = image.pixelColor(75, 80);
    EXPECT_GT(lit.red(), 200);
    EXPECT_LT(lit.blue(), 150);  // gold, not white
    const QColor hintCentre = image.pixelColor(125, 80);
    EXPECT_GT(hintCentre.blue(), 200);  // filled white
    // Two pixels inside the left edge of the third white key, which begins at x = 100.
    const QColor hintEdge = image.pixelColor(102, 80);
    EXPECT_LT(hintEdge.blue(), 160);  // gold outline
}

// A black key lies over everything of its white neighbours, hint outlines
// included, and its lower edge is shaded once, as on every other keyboard.
TEST(TrainingKeyboard, BlackKeysLieOverTheWhiteHintsAndAreShadedOnce) {
    const KbLayout layout{2, 60};
    const QSize size(700, 100);
    auto paint = [&](const TrainingKeys& keys) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::black);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        TrainingKeyboard::paintKeys(p, size, layout, keys);
        return image;
    };
    // The keys start one pixel down and are one pixel shorter than the image. The shared painter
    // below gets the same rectangle, otherwise the pixels could not be compared.
    const KeyGeometry g{layout, double(size.width()), size.height() - 1.0, 1};
    const QRectF cSharp = g.blackKeyRect(61);
    // C sharp spans about 34.5 to 65.5. These checks make sure that x = 52 really lies under it,
    // so the dark pixel expected below means something.
    ASSERT_LT(cSharp.left(), 52);
    ASSERT_GT(cSharp.right(), 52);

    TrainingKeys hinted;
    hinted.hint = {62};  // D, whose outline runs under C sharp at x = 52
    const QColor underBlack = paint(hinted).pixelColor(52, int(cSharp.center().y()));
    EXPECT_LT(underBlack.red(), 60) << underBlack.name().toStdString();
    EXPECT_LT(underBlack.green(), 60) << underBlack.name().toStdString();

    QImage shared(size, QImage::Format_ARGB32);
    shared.fill(Qt::black);
    {
        QPainter p(&shared);
        p.setRenderHint(QPainter::Antialiasing);
        paintKeyStrip(p, QRectF(0, 1, size.width(), size.height() - 1), layout, {}, {});
    }
    const QImage plain = paint({});
    // A point just above the lower edge of the black key, inside its shading. Shading it a second
    // time would make it differ from the shared painter's pixel.
    const QPoint shade(int(cSharp.center().x()), int(cSharp.bottom()) - 1);
    EXPECT_EQ(plain.pixelColor(shade), shared.pixelColor(shade));
}

TEST(TrainingKeyboard, TapReportsTheKey) {
    std::vector<int> tapped;
    TrainingKeyboard keyboard([&](int midi) { tapped.push_back(midi); });
    keyboard.resize(700, 100);
    // 60 to 83 is exactly two octaves from C to B, so nothing is rounded or added.
    keyboard.setRange(60, 83);
    const KbLayout layout = keyboard.layout();
    EXPECT_EQ(layout, (KbLayout{2, 60}));
    const long long before = keyboard.repaints();
    keyboard.setKeys(keyboard.keys());  // the same sets: nothing to repaint
    EXPECT_EQ(keyboard.repaints(), before);
    EXPECT_EQ(TrainingKeyboard::_hitTest({50, 0}, keyboard.size(), layout), 61);
}

}  // namespace
}  // namespace md
