/*
 * Compares a key strip that keeps pictures of its keys with the painter that draws the keys
 * afresh, by the largest difference in a colour channel. Both sides get the same style, lighting,
 * background and render hints, so what differs comes from the kept pictures. The first test takes
 * one strip through changing areas, layouts and colours, so pictures made for one case must not
 * show up in the next. The second counts the pictures over repeated frames and then checks a
 * painter with a scale, which must neither add to them nor differ from direct drawing.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <map>

#include "core/theme/app_fonts.h"
#include "features/score_viewer/widgets/cached_key_strip.h"
#include "features/score_viewer/widgets/glow_sprites.h"
#include "support/image_compare.h"

namespace md {
namespace {

KeyStripStyle rollStyle() {
    KeyStripStyle s;
    s.whiteTop = QColor(0xFB, 0xF8, 0xF1);
    s.whiteBottom = QColor(0xE8, 0xE1, 0xCC);
    s.label = LabelStyle{AppFonts::mono, 8, 500, QColor(0, 0, 0, 115)};
    s.labelPosition = [](const QRectF& key, QSizeF) {
        return QPointF(key.left() + 3, key.bottom() - 14);
    };
    s.glowLitBlackKeys = true;
    s.litBlackKeyGlow = [](QPainter& p, const QRectF& key, const QColor& c) {
        // The key's colour is const here, so the weaker alpha goes on a copy.
        QColor soft = c;
        soft.setAlphaF(0.45f);
        paintBlurredRoundedRect(p, key, kBlackKeyRadius, 14.0 / 3, soft);
    };
    return s;
}

const QColor kGold(0xF3, 0xC9, 0x69), kLilac(0xC5, 0xB6, 0xFF);

// The map is captured by value, so the returned function may outlive the argument it was made
// from. A key missing from the map is unlit.
KeyLighting lighting(std::map<int, QColor> keys) {
    return [keys](int midi) -> std::optional<QColor> {
        auto it = keys.find(midi);
        if (it == keys.end()) return std::nullopt;
        return it->second;
    };
}

// The opaque background gives the half-transparent glow and labels the same pixels to blend with
// on both sides.
QImage canvas(QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0x07, 0x0C, 0x18));
    return img;
}

TEST(CachedKeyStrip, DrawsWhatTheStripPainterDraws) {
    struct Case {
        const char* name;
        QRectF area;
        KbLayout layout;
        std::map<int, QColor> lit;
        bool antialias = false;
    };
    std::map<int, QColor> everyKey;
    for (int m = 36; m < 84; ++m) everyKey[m] = m < 60 ? kLilac : kGold;
    // 48, 49 and 50 are a white, a black and a white key side by side in one colour, 60 and 61 a
    // white and a black one in the other, and 83 is the last key of a four-octave strip from 36.
    const std::map<int, QColor> mixed{{48, kLilac}, {49, kLilac}, {50, kLilac},
                                      {60, kGold},  {61, kGold},  {83, kGold}};
    const Case cases[] = {
        {"unlit", QRectF(0, 40, 700, 100), KbLayout{4, 36}, {}},
        {"white, black and neighbours lit in two colours", QRectF(0, 40, 700, 100), KbLayout{4, 36},
         mixed},
        {"every key lit", QRectF(0, 40, 700, 100), KbLayout{4, 36}, everyKey},
        {"off the pixel grid",
         QRectF(3.4, 40.7, 650.3, 90.6),
         KbLayout{4, 36},
         {{36, kGold}, {42, kLilac}, {43, kGold}, {71, kGold}}},
        {"eight octaves",
         QRectF(0, 886, 1920, 194),
         KbLayout{8, 12},
         {{12, kLilac}, {59, kLilac}, {60, kGold}, {107, kGold}}},
        {"antialiased", QRectF(0, 40, 700, 100), KbLayout{4, 36}, mixed, true},
        {"antialiased off the grid",
         QRectF(0.3, 10.5, 500.4, 90),
         KbLayout{3, 48},
         {{50, kGold}, {54, kLilac}, {61, kGold}},
         true},
    };
    CachedKeyStrip cached(rollStyle());
    for (const Case& c : cases) {
        // Rounded down, plus a margin: the area from 3.4 that is 650.3 wide ends at 653.7 and gets
        // a canvas 657 wide, so the cut-off fraction loses no edge pixels.
        const QSize size(int(c.area.right()) + 4, int(c.area.bottom()) + 4);
        QImage want = canvas(size), got = canvas(size);
        {
            QPainter p(&want);
            p.setRenderHint(QPainter::Antialiasing, c.antialias);
            paintKeyStrip(p, c.area, c.layout, rollStyle(), lighting(c.lit));
        }
        // The canvas starts over for each frame, so what is compared after the loop is the second
        // frame alone, not two frames blended together.
        for (int frame = 0; frame < 2; ++frame) {  // made, then reused
            got = canvas(size);
            QPainter p(&got);
            p.setRenderHint(QPainter::Antialiasing, c.antialias);
            cached.paint(p, c.area, c.layout, lighting(c.lit));
        }
        // Antialiased keys share their edge pixel, which comes from the
        // picture of the key covering most of it.
        EXPECT_LE(test::largestChannelDifference(want, got), c.antialias ? 8 : 2) << c.name;
    }
}

TEST(CachedKeyStrip, KeepsItsPicturesAcrossFramesAndScaledPaintersPaintDirectly) {
    CachedKeyStrip cached(rollStyle());
    const QRectF area(0, 0, 700, 100);
    const KbLayout layout{4, 36};
    QImage img = canvas(QSize(700, 100));
    {
        QPainter p(&img);
        // Keys 60 and 61 are gold and 40 is lilac, which makes two lit colours, and 61 is the only
        // black key among them. Four octaves of five black keys give the 20 unlit ones, so 24
        // pictures in all, however many frames are painted.
        for (int i = 0; i < 5; ++i)
            cached.paint(p, area, layout, lighting({{60, kGold}, {61, kGold}, {40, kLilac}}));
    }
    // The unlit row, two lit rows, 20 unlit black keys and one lit.
    EXPECT_EQ(cached.pictureCount(), 1u + 2 + 20 + 1);
    const size_t before = cached.pictureCount();

    // A scaled painter (a high-density screen) gets the keys drawn, not
    // blown-up pictures.
    QImage big = canvas(QSize(1400, 200)), bigWant = canvas(QSize(1400, 200));
    for (QImage* target : {&big, &bigWant}) {
        QPainter p(target);
        p.scale(2, 2);
        if (target == &big)
            cached.paint(p, area, layout, lighting({{60, kGold}}));
        else
            paintKeyStrip(p, area, layout, rollStyle(), lighting({{60, kGold}}));
    }
    EXPECT_EQ(cached.pictureCount(), before);
    // Not even the small tolerance of the first test is needed, as no kept picture is involved.
    EXPECT_EQ(test::largestChannelDifference(big, bigWant), 0);
}

}  // namespace
}  // namespace md
