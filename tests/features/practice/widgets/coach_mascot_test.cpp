// The coach's faces: which persona an id gives, and the face staying inside
// its square at the sizes the screens use.
#include "features/practice/widgets/coach_mascot.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace md {
namespace {

constexpr int kMargin = 10;

// The face painted into the middle of a transparent image with a margin.
QImage painted(const QString& id, int size) {
    QImage image(size + 2 * kMargin, size + 2 * kMargin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paintCoachMascot(p, QRectF(kMargin, kMargin, size, size), id);
    return image;
}

// The pixel at (x, y) in units of the half edge r from the square's centre.
QColor at(const QImage& image, int size, double x, double y) {
    const double r = size / 2.0;
    return image.pixelColor(int(kMargin + r + x * r), int(kMargin + r + y * r));
}

bool near(QColor seen, QColor want, int tolerance = 14) {
    return std::abs(seen.red() - want.red()) <= tolerance &&
           std::abs(seen.green() - want.green()) <= tolerance &&
           std::abs(seen.blue() - want.blue()) <= tolerance && seen.alpha() == 255;
}

QColor mix(QColor a, QColor b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

struct Persona {
    QColor discFrom, discTo, jacket, sideHair, face;
    double k;      // head radius in units of r
    double sideX;  // a point of the hair beside the face, in units of r
};
// Bruno's grey tufts and Lotte's dark bob, just outside the face.
const Persona kBruno{QColor(0x1E3C72), QColor(0x2A5298), QColor(0x0F172A),
                     QColor(0xE2E8F0), QColor(0xFFD1A9), 0.46,
                     -1.13 * 0.46};
const Persona kLotte{QColor(0x654EA3), QColor(0xEAAFC8), QColor(0x0F766E),
                     QColor(0x1B1F27), QColor(0xFFD5B4), 0.44,
                     -1.08 * 0.44};

std::string text(QColor c) {
    return c.name(QColor::HexArgb).toStdString();
}

TEST(CoachMascot, SeriousGivesLotteAndEveryOtherIdBruno) {
    struct Case {
        const char* id;
        const Persona& persona;
    };
    const Case cases[] = {{"serious", kLotte},
                          {"maestro", kBruno},
                          {"", kBruno},
                          {"Serious", kBruno},
                          {"coach", kBruno}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CoachMascot mascot(QString::fromUtf8(c.id), 88);
        EXPECT_EQ(mascot.size(), QSize(88, 88));
        QImage image(88 + 2 * kMargin, 88 + 2 * kMargin, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        mascot.render(&image, QPoint(kMargin, kMargin), QRegion(), QWidget::DrawChildren);
        // The disc a quarter of the way along its diagonal gradient.
        const QColor disc = at(image, 88, -0.5, -0.5);
        EXPECT_TRUE(near(disc, mix(c.persona.discFrom, c.persona.discTo, 0.25))) << text(disc);
        const QColor jacket = at(image, 88, 0.45, 0.75);
        EXPECT_TRUE(near(jacket, c.persona.jacket)) << text(jacket);
        const QColor side = at(image, 88, c.persona.sideX, -0.05);
        EXPECT_TRUE(near(side, c.persona.sideHair)) << text(side);
    }
    CoachMascot mascot(QStringLiteral("maestro"), 56);
    mascot.setCharacterId(QStringLiteral("serious"));
    QImage image(56 + 2 * kMargin, 56 + 2 * kMargin, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    mascot.render(&image, QPoint(kMargin, kMargin), QRegion(), QWidget::DrawChildren);
    EXPECT_TRUE(near(at(image, 56, 0.45, 0.75), kLotte.jacket)) << "a new id repaints the face";
}

TEST(CoachMascot, TheFaceStaysInsideItsSquareAtEverySizeUsed) {
    for (const int size : {50, 56, 70, 72, 88}) {
        for (const auto& [id, persona] :
             {std::pair{"maestro", kBruno}, std::pair{"serious", kLotte}}) {
            SCOPED_TRACE(std::string(id) + " at " + std::to_string(size));
            const QImage image = painted(QString::fromLatin1(id), size);
            const QRect square(kMargin, kMargin, size, size);
            int outside = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (!square.contains(x, y) && qAlpha(image.pixel(x, y)) != 0) ++outside;
            EXPECT_EQ(outside, 0);
            // Round: the square's corners stay clear.
            EXPECT_EQ(qAlpha(image.pixel(square.topLeft() + QPoint(1, 1))), 0);
            EXPECT_EQ(qAlpha(image.pixel(square.bottomRight() - QPoint(1, 1))), 0);
            // The hair ends below the top of the disc: disc colour above it.
            const QColor top = at(image, size, 0, -0.85);
            EXPECT_TRUE(near(top, mix(persona.discFrom, persona.discTo, 0.5 - 0.85 / 4), 20))
                << text(top);
            // The face sits at the middle, just above the centre.
            const QColor face = at(image, size, 0, -0.05 - 0.3 * persona.k);
            EXPECT_TRUE(near(face, persona.face, 20)) << text(face);
        }
    }
}

}  // namespace
}  // namespace md
