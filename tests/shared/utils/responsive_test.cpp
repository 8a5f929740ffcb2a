#include <gtest/gtest.h>

#include <QLabel>
#include <cmath>

#include "shared/utils/adaptive_sheet.h"
#include "shared/utils/responsive.h"
#include "support/test_support.h"

using namespace md;

namespace {

TEST(Responsive, WidthClasses) {
    EXPECT_EQ(widthClassFor(719.5), WidthClass::narrow);
    EXPECT_EQ(widthClassFor(720), WidthClass::wide);
    EXPECT_EQ(widthClassFor(std::nan("")), WidthClass::narrow);
}

TEST(Responsive, KeyboardHeights) {
    EXPECT_DOUBLE_EQ(getKeyboardHeightForViewport(300), 90);
    EXPECT_DOUBLE_EQ(getKeyboardHeightForViewport(500), 90);
    EXPECT_DOUBLE_EQ(getKeyboardHeightForViewport(1000), 180);
    EXPECT_DOUBLE_EQ(getKeyboardHeightForViewport(2000), 220);
    EXPECT_DOUBLE_EQ(keyboardHeightFor(QSize(1200, 600)), 160);
    EXPECT_DOUBLE_EQ(keyboardHeightFor(QSize(1200, 599)), 100);
}

TEST(AdaptiveSheet, DialogShapes) {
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
            EXPECT_EQ(panel.center().x(), width / 2 - (panel.width() % 2 == 0 ? 1 : 0));
        }
        closer(QStringLiteral("picked"));
        EXPECT_EQ(test::run(std::move(sheet)), QVariant(QStringLiteral("picked")));
    }
}

}  // namespace
