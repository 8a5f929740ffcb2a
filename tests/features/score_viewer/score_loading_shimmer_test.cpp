/*
 * Checks a loading placeholder from its arithmetic up to widgets shown on screen: where the
 * sketched staff splits into measures, how a highlight gradient sweeps across, and which pixels
 * change as it does. The animated tests lean on the static helpers tested by themselves:
 * gradientFor builds the picture a frame is compared with, and bandColumns tells whether a
 * recorded paint had the band in view. The animation needs a shown widget and a running event
 * loop, so those tests first wait for isAnimating() before they measure.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <cmath>

#include "features/score_viewer/widgets/score_loading_shimmer.h"
#include "features/score_viewer/widgets/shimmer.h"
#include "support/image_compare.h"
#include "support/test_support.h"

namespace md {
namespace {

TEST(ScoreStaffPainter, MeasuresSplitTheStaffAfterTheClefAndTime) {
    EXPECT_DOUBLE_EQ(ScoreStaffPainter(0).measureStart(), 58.0);
    // The figures fit three equal measures with 16 pixels left over at the right: (400 - 58 - 16)
    // / 3 = 108.67 here, and (400 - 42 - 16) / 3 = 114 for the later staves.
    EXPECT_NEAR(ScoreStaffPainter(0).measureWidth(400), 108.67, 0.01);
    for (int i = 1; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(ScoreStaffPainter(i).measureStart(), 42.0);
        EXPECT_DOUBLE_EQ(ScoreStaffPainter(i).measureWidth(400), 114.0);
    }
    // Y grows downwards, so a higher step gives a smaller value: eight steps climb 28 pixels, 3.5
    // a step.
    EXPECT_DOUBLE_EQ(ScoreStaffPainter::noteY(0), 44.0);
    EXPECT_DOUBLE_EQ(ScoreStaffPainter::noteY(8), 16.0);
}

TEST(Shimmer, BandCrossesTheChildOncePerPeriod) {
    EXPECT_DOUBLE_EQ(Shimmer::bandShift(400, 0.5), 0.0);
    // The shift runs from -1.25 to +1.25 widths, so at both ends the gradient, itself one width
    // long, has left the child sideways.
    EXPECT_DOUBLE_EQ(Shimmer::bandShift(400, 0.0), -500.0);
    EXPECT_DOUBLE_EQ(Shimmer::bandShift(400, 1.0), 500.0);
    const QColor base = QColor::fromRgba(0xFFDDD3BA);
    const QLinearGradient g = Shimmer::gradientFor(QSizeF(400, 200), 0.5, base, kShimmerHighlight);
    EXPECT_EQ(g.start(), QPointF(0, 0));
    EXPECT_EQ(g.finalStop(), QPointF(400, 200));
    ASSERT_EQ(g.stops().size(), 3);
    EXPECT_EQ(g.stops()[1], qMakePair(0.5, kShimmerHighlight));
}

// Shapes that follow the widget's size, so a resize changes the mask.
class Blobs : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::black);
        p.drawEllipse(QRectF(4, 4, width() / 2.0, height() - 8));
        p.drawRect(QRectF(width() * 0.6, height() / 3.0, width() * 0.3, 10));
    }
};

// What the shimmer must show: the child's shapes filled with the band.
QImage expectedShimmer(QWidget& shapes, QSize size, double v, QColor base) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    shapes.resize(size);
    // Leaving out DrawWindowBackground keeps the pixels around the shapes transparent; an opaque
    // background would make the fill below cover the whole rectangle.
    shapes.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    QPainter p(&img);
    // SourceIn scales the gradient by the alpha already in the image, so antialiased edges get a
    // partly transparent band and empty pixels stay empty.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRect(QPoint(), size),
               Shimmer::gradientFor(QSizeF(size), v, base, kShimmerHighlight));
    return img;
}

TEST(Shimmer, BandMovesOverTheChildsShapesAtEverySize) {
    const QColor base = QColor::fromRgba(0xFFDDD3BA);
    QWidget host;
    host.setAttribute(Qt::WA_TranslucentBackground);
    auto* shimmer = new Shimmer(new Blobs, base, kShimmerHighlight, 400, &host);
    shimmer->resize(300, 120);
    host.resize(300, 120);
    host.show();
    ASSERT_TRUE(test::waitUntil([&] { return shimmer->isAnimating(); }, 1000));
    Blobs reference;
    const auto shown = [&] {
        QImage img(shimmer->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        // Empty render flags leave out the background and the child widgets, so the image holds
        // just what the shimmer's own paint draws.
        shimmer->render(&img, QPoint(), QRegion(), QWidget::RenderFlags());
        return img;
    };
    QImage first = shown();
    // No events run between the render and this read, so the value is the one the frame was
    // painted with.
    const double v1 = shimmer->value();
    EXPECT_LE(
        test::largestChannelDifference(first, expectedShimmer(reference, {300, 120}, v1, base)), 1);

    // The band must have moved visibly, or a frame that was merely kept from before could pass the
    // next comparison.
    ASSERT_TRUE(test::waitUntil([&] { return std::abs(shimmer->value() - v1) > 0.1; }, 2000));
    const double v2 = shimmer->value();
    EXPECT_LE(
        test::largestChannelDifference(shown(), expectedShimmer(reference, {300, 120}, v2, base)),
        1);

    // No events are processed after the resize, so the very next paint must already use shapes
    // drawn for 180 by 90.
    shimmer->resize(180, 90);
    const double v3 = shimmer->value();
    EXPECT_LE(
        test::largestChannelDifference(shown(), expectedShimmer(reference, {180, 90}, v3, base)),
        1);
}

// Outside the columns it names, the gradient is plain base colour: only
// those columns change from frame to frame.
TEST(Shimmer, TheBandStaysInsideItsColumns) {
    const QColor base = QColor::fromRgba(0xFFDDD3BA);
    for (const QSize size : {QSize(300, 120), QSize(1453, 315), QSize(180, 400), QSize(1, 1)}) {
        for (double v = 0; v <= 1.0; v += 0.02) {
            QImage img(size, QImage::Format_ARGB32_Premultiplied);
            // The temporary painter ends with this statement, so the drawing is finished before
            // the pixels are read.
            QPainter(&img).fillRect(QRect(QPoint(), size),
                                    Shimmer::gradientFor(QSizeF(size), v, base, kShimmerHighlight));
            const QRect columns = Shimmer::bandColumns(size, v);
            for (int y = 0; y < size.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
                for (int x = 0; x < size.width(); ++x) {
                    // The base colour is opaque, so its premultiplied pixel equals rgba() and can
                    // be compared directly.
                    if (line[x] == base.rgba()) continue;
                    ASSERT_TRUE(columns.contains(x, y))
                        << size.width() << "x" << size.height() << " v " << v << " at " << x;
                }
            }
            // On a wide child, as the score's placeholder is, the columns
            // leave out much of what does not change.
            if (size.width() > 2 * size.height()) {
                // Of the sizes above, 300x120 and 1453x315 get here; for the first the columns
                // must stay under 225 pixels.
                EXPECT_LT(columns.width(), size.width() * 0.75) << v;
            }
        }
    }
}

// Records the shimmer's paints: each one's rectangle and the band then.
class PaintLog : public QObject {
public:
    struct Paint {
        QRect rect;
        bool bandOnChild;
    };
    explicit PaintLog(Shimmer* s) : shimmer(s) { s->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        // The filter runs before the shimmer handles the event, so the band is noted as it stands
        // for that paint; returning false lets the paint go ahead.
        if (e->type() == QEvent::Paint)
            paints.push_back({static_cast<QPaintEvent*>(e)->rect(),
                              !Shimmer::bandColumns(shimmer->size(), shimmer->value()).isEmpty()});
        return false;
    }
    Shimmer* shimmer;
    std::vector<Paint> paints;
};

// A frame paints where the band was and where it is, nothing else: while
// the band is off the child nothing is painted at all.
TEST(Shimmer, RepaintsOnlyWhereTheBandWasOrIs) {
    QWidget host;
    auto* shimmer =
        new Shimmer(new Blobs, QColor::fromRgba(0xFFDDD3BA), kShimmerHighlight, 600, &host);
    shimmer->resize(600, 120);
    host.resize(600, 120);
    PaintLog log(shimmer);
    host.show();
    ASSERT_TRUE(test::waitUntil([&] { return shimmer->isAnimating(); }, 1000));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    log.paints.clear();  // the window's first, whole paints
    t.restart();
    while (t.elapsed() < 1500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_GT(log.paints.size(), 4u);
    int bandPaints = 0;
    for (size_t i = 0; i < log.paints.size(); ++i) {
        SCOPED_TRACE(i);
        // The event's rectangle bounds the whole repainted region, so a single full update within
        // the recorded time fails here.
        EXPECT_LT(log.paints[i].rect.width(), shimmer->width()) << "the whole shimmer repainted";
        // One frame clears the band as it leaves; the next ones paint nothing.
        EXPECT_TRUE(i == 0 || log.paints[i].bandOnChild || log.paints[i - 1].bandOnChild)
            << "painted twice with the band off the child";
        bandPaints += log.paints[i].bandOnChild;
    }
    EXPECT_GT(bandPaints, 4) << "the band did not move";
}

TEST(ScoreLoadingShimmer, PaintsTheSketchInShimmerColoursOnly) {
    ScoreLoadingShimmer placeholder;
    // Less 16 pixels of padding on both sides, the content is 400 wide.
    placeholder.resize(432, 620);
    placeholder.show();
    auto* shimmer = placeholder.findChild<Shimmer*>();
    ASSERT_NE(shimmer, nullptr);
    EXPECT_TRUE(test::waitUntil([&] { return shimmer->isAnimating(); }, 1000));
    const QImage img = placeholder.grab().toImage();
    const QColor background = QColor::fromRgba(0xFFF3EFE6);
    EXPECT_EQ(img.pixelColor(4, 4), background);
    // The title bar sits centred at the top inside the 16-pixel padding.
    const QColor title = img.pixelColor(432 / 2, 16 + 9);
    EXPECT_NE(title, background);
    EXPECT_NE(title, QColor(Qt::black));
    // A staff line of system 0 (y = 16 + 36 + 48 + 16).
    EXPECT_NE(img.pixelColor(200, 116), background);
    // Checked with no events in between, so hiding must stop the animation at once.
    placeholder.hide();
    EXPECT_FALSE(shimmer->isAnimating());
}

}  // namespace
}  // namespace md
