/*
 * Pins down the layout numbers and the behaviour of sheets opened with showAdaptiveBottomSheet().
 * Tests of open sheets go one way: a builder supplies a label as content and keeps the close
 * callback, the test disturbs the window, then the sheet is closed and its task run to the end
 * before the window goes. Panel and overlay are reached by climbing the parents of the content.
 * Counted paint events and grabbed pictures show what the barrier and its backdrop did.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTest>
#include <cmath>

#include "shared/utils/adaptive_sheet.h"
#include "shared/utils/responsive.h"
#include "support/test_support.h"

using namespace md;

namespace {

TEST(Responsive, WidthClasses) {
    EXPECT_EQ(widthClassFor(719.5), WidthClass::narrow);
    EXPECT_EQ(widthClassFor(720), WidthClass::wide);
    // Every comparison with NaN is false, so a check written as width < 720 would let it fall
    // through to wide.
    EXPECT_EQ(widthClassFor(std::nan("")), WidthClass::narrow);
}

TEST(Responsive, KeyboardHeights) {
    // The values fit 18% of the height held between 90 and 220: 300 gives 54 and is raised, 500
    // gives exactly 90, 1000 gives 180, and 2000 gives 360 and is cut.
    EXPECT_DOUBLE_EQ(getKeyboardHeightForViewport(300), 90);
    EXPECT_DOUBLE_EQ(getKeyboardHeightForViewport(500), 90);
    EXPECT_DOUBLE_EQ(getKeyboardHeightForViewport(1000), 180);
    EXPECT_DOUBLE_EQ(getKeyboardHeightForViewport(2000), 220);
    // One pixel separates the two results, so a height of 600 counts with the taller windows.
    // Neither result is 18% of the height, which would be about 108.
    EXPECT_DOUBLE_EQ(keyboardHeightFor(QSize(1200, 600)), 160);
    EXPECT_DOUBLE_EQ(keyboardHeightFor(QSize(1200, 599)), 100);
}

TEST(AdaptiveSheet, DialogShapes) {
    // Without a shape, 16 is used throughout. Zeros in the last two places take the 24 of the
    // first two, but four zeros stay zero, and last values that are not zero are left alone.
    EXPECT_EQ(dialogShapeFor(std::nullopt), (SheetShape{16, 16, 16, 16}));
    EXPECT_EQ(dialogShapeFor(SheetShape{24, 24, 0, 0}), (SheetShape{24, 24, 24, 24}));
    EXPECT_EQ(dialogShapeFor(SheetShape{8, 4, 2, 2}), (SheetShape{8, 4, 2, 2}));
    EXPECT_EQ(dialogShapeFor(SheetShape{0, 0, 0, 0}), (SheetShape{0, 0, 0, 0}));
}

TEST(AdaptiveSheet, OpensByWidthAndReturnsTheCloseValue) {
    for (int width : {600, 1000}) {
        QWidget window;
        window.resize(width, 700);
        window.show();
        SheetClose closer;
        QWidget* content = nullptr;
        auto sheet = showAdaptiveBottomSheet(&window, [&](QWidget* parent, SheetClose close) {
            closer = close;
            content = new QLabel(QStringLiteral("Sheet"), parent);
            return content;
        });
        ASSERT_TRUE(content);
        const QRect panel = content->parentWidget()->geometry();
        if (width < 720) {
            EXPECT_EQ(panel.width(), width);
            EXPECT_EQ(panel.bottom(), 699);
        } else {
            EXPECT_LE(panel.width(), 480);
            // QRect::center() halves left + right in integers: a panel 480 wide in 1000 spans 260
            // to 739, so its centre reads 499, one less than width / 2.
            EXPECT_EQ(panel.center().x(), width / 2 - (panel.width() % 2 == 0 ? 1 : 0));
        }
        closer(QStringLiteral("picked"));
        EXPECT_EQ(test::run(std::move(sheet)), QVariant(QStringLiteral("picked")));
    }
}

// A sheet's content, and the overlay it lies on.
struct OpenSheet {
    Task<QVariant> task;
    // A plain pointer to a widget owned by its parent. overlay() climbs from it through the panel,
    // so it needs a content that has been built and still lives.
    QWidget* content = nullptr;
    SheetClose close;
    QWidget* overlay() const { return content->parentWidget()->parentWidget(); }
};

// The builder writes into the local sheet by reference. This relies on the builder running before
// showAdaptiveBottomSheet() returns; a later call could write to an object that is gone.
OpenSheet openSheet(QWidget* window) {
    OpenSheet sheet;
    sheet.task = showAdaptiveBottomSheet(window, [&](QWidget* parent, SheetClose close) {
        sheet.close = close;
        sheet.content = new QLabel(QStringLiteral("Sheet"), parent);
        return sheet.content;
    });
    return sheet;
}

// A tap outside the sheet, sent to its own overlay even when another lies above.
void tapOutside(const OpenSheet& sheet) {
    // In a narrow window the panel lies at the bottom, so a point near the top left corner hits
    // the barrier. The press alone closes the sheet; no release is sent.
    QTest::mousePress(sheet.overlay(), Qt::LeftButton, {}, QPoint(2, 2));
}

TEST(AdaptiveSheet, SurfacesComposedOnTopStayHiddenWhileAnySheetIsOpen) {
    QWidget window;
    window.resize(600, 700);
    window.show();
    // Composed on top before the sheet opens, shown after it opened, and
    // composed on top while it is open (a page that loads late).
    auto* before = new QWidget(&window);
    composeAboveWindow(before);
    before->show();
    auto* shownLater = new QWidget(&window);
    shownLater->setAttribute(Qt::WA_AlwaysStackOnTop);
    shownLater->hide();
    auto* composedLater = new QWidget(&window);
    composedLater->show();
    const QList<QWidget*> surfaces = {before, shownLater, composedLater};

    OpenSheet lower = openSheet(&window);
    ASSERT_TRUE(lower.content);
    shownLater->show();
    composeAboveWindow(composedLater);
    for (QWidget* w : surfaces) EXPECT_FALSE(w->isVisible()) << "with one sheet open";

    // The lower sheet closes first, under the other.
    OpenSheet upper = openSheet(&window);
    // If each sheet brought back what it had hidden, the lower one closing now could reveal the
    // surfaces over the upper one. They may return only with the last sheet.
    tapOutside(lower);
    test::run(std::move(lower.task));
    for (QWidget* w : surfaces) EXPECT_FALSE(w->isVisible()) << "with the upper sheet still open";

    upper.close({});
    test::run(std::move(upper.task));
    for (QWidget* w : surfaces) EXPECT_TRUE(w->isVisible()) << "with every sheet closed";
}

TEST(AdaptiveSheet, StackedSheetsShowTheScreenAsItIsAfterTheWindowChangesSize) {
    // A screen whose right edge is red, wherever that edge is.
    class Screen : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override {
            QPainter p(this);
            p.fillRect(rect(), QColor(0x0A, 0x14, 0x22));
            p.fillRect(QRect(width() - 60, 0, 60, height()), Qt::red);
        }
    } window;
    window.resize(600, 700);
    window.show();
    OpenSheet lower = openSheet(&window);
    OpenSheet upper = openSheet(&window);
    ASSERT_TRUE(lower.content && upper.content);
    window.resize(700, 700);
    // Above the sheets, through both barriers.
    const auto reddish = [&](int x) {
        // The red strip covers 540 to 599 before the resize and 640 to 699 after it, so 680 is red
        // only in a fresh picture and 580 only in a stale one. Channels are compared with a margin
        // because the barriers change the exact colours.
        const QColor c = window.grab().toImage().pixelColor(x, 20);
        return c.red() > c.blue() + 20;
    };
    EXPECT_TRUE(test::waitUntil([&] { return reddish(680) && !reddish(580); }))
        << "the barriers show the screen as it was before the window changed size";
    upper.close({});
    lower.close({});
    test::run(std::move(upper.task));
    test::run(std::move(lower.task));
}

// Where the window shows web pages, each redraw of the barrier recomposes
// the whole window: a menu opened over the sheet, and closed, leaves it as
// it is.
TEST(AdaptiveSheet, AMenuOverTheSheetLeavesTheBarrierAsItIs) {
    QWidget window;
    window.resize(600, 700);
    window.show();
    window.activateWindow();
    // A widget has keyboard focus only in the active window, so the focus checks below would fail
    // for the wrong reason without this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    OpenSheet sheet = openSheet(&window);
    ASSERT_TRUE(sheet.content);
    QTest::qWait(50);
    ASSERT_TRUE(sheet.overlay()->hasFocus());
    struct BarrierPaints : QObject {
        QRect panel;
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            // Both rectangles are in the overlay's coordinates. A paint wholly within the panel is
            // left out, and one that reaches even a pixel beyond it counts as the barrier.
            if (e->type() == QEvent::Paint &&
                !panel.contains(static_cast<QPaintEvent*>(e)->region().boundingRect()))
                ++paints;
            return false;
        }
    } barrier;
    barrier.panel = sheet.content->parentWidget()->geometry();
    sheet.overlay()->installEventFilter(&barrier);
    auto* menu = new QMenu(sheet.content);
    menu->addAction(QStringLiteral("PDF"));
    menu->popup(sheet.content->mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(test::waitUntil([&] { return menu->isVisible(); }));
    QTest::qWait(50);
    menu->close();
    QTest::qWait(50);
    EXPECT_EQ(barrier.paints, 0) << "the barrier was painted again for the menu";
    EXPECT_TRUE(sheet.overlay()->hasFocus()) << "the sheet did not take its keys back";
    sheet.overlay()->removeEventFilter(&barrier);
    sheet.close({});
    test::run(std::move(sheet.task));
}

TEST(AdaptiveSheet, TheBackdropDrawsEachPageOnceAndShowsTheScreenAsItIsNow) {
    // A screen of a plain part whose colour changes just before the sheet
    // opens, a page drawn by a scene of its own, above or below the window's
    // other parts, and a page kept drawing out of sight above its parent.
    class Part : public QWidget {
    public:
        using QWidget::QWidget;
        QColor colour = Qt::blue;
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent*) override {
            ++paints;
            QPainter(this).fillRect(rect(), colour);
        }
    };
    class Page : public QQuickWidget {
    public:
        using QQuickWidget::QQuickWidget;
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent* e) override {
            ++paints;
            QQuickWidget::paintEvent(e);
        }
    };
    for (const bool onTop : {false, true}) {
        SCOPED_TRACE(onTop ? "page on top" : "page below");
        QWidget window;
        window.resize(600, 700);
        auto* part = new Part(&window);
        part->setGeometry(0, 400, 600, 300);
        auto* page = new Page(&window);
        page->setGeometry(0, 0, 600, 300);
        page->setClearColor(Qt::red);
        auto* holder = new QWidget(&window);
        holder->setGeometry(0, 300, 600, 100);
        auto* outOfSight = new Page(holder);
        // Inside the holder at 300, this puts the page 1700 rows above the window's top: not
        // hidden, yet without a pixel on screen.
        outOfSight->setGeometry(0, -2000, 600, 300);
        for (QQuickWidget* p :
             {static_cast<QQuickWidget*>(page), static_cast<QQuickWidget*>(outOfSight)})
            if (onTop) composeAboveWindow(p);
        // Counted from before the show: a quick machine draws the page's
        // first frame while the window is still being exposed.
        int drawn = 0;
        QObject::connect(
            page->quickWindow(), &QQuickWindow::afterRendering, &window, [&] { ++drawn; },
            Qt::DirectConnection);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(test::waitUntil([&] { return drawn > 0; }, 5000)) << "the page never drew";
        QTest::qWait(100);  // nothing left to draw
        {
            // The test runs no event loop between this reset and the checks, so the counts show
            // what opening the sheet itself drew.
            part->paints = page->paints = outOfSight->paints = 0;
            drawn = 0;
            OpenSheet sheet = openSheet(&window);
            ASSERT_TRUE(sheet.content);
            EXPECT_EQ(part->paints, 0) << "the window was painted again for the backdrop";
            EXPECT_LE(page->paints, 1) << "the page was drawn again for each picture of it";
            EXPECT_LE(drawn, 1) << "the page's scene was drawn again for each picture of it";
            EXPECT_EQ(outOfSight->paints, 0) << "a page out of sight was drawn";
            sheet.close({});
            test::run(std::move(sheet.task));
            QTest::qWait(100);
        }
        part->colour = Qt::green;
        // update() only queues a paint, and the sheet opens before it is delivered. What the
        // window last painted still has the blue part, so a backdrop copied from that alone would
        // be out of date.
        part->update();
        OpenSheet sheet = openSheet(&window);
        ASSERT_TRUE(sheet.content);
        // Under the barrier, where the sheet does not lie.
        const QImage shown = sheet.overlay()->grab().toImage();
        const QColor onPage = shown.pixelColor(300, 150);
        const QColor onPart = shown.pixelColor(300, 420);
        EXPECT_GT(onPage.red(), onPage.green() + 40) << "the page is missing from the backdrop";
        EXPECT_GT(onPart.green(), onPart.blue() + 40) << "the backdrop shows the part as it was";
        sheet.close({});
        test::run(std::move(sheet.task));
    }
}

}  // namespace
