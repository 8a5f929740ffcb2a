// Tab and the focus ring over whole pages: a screen of a stack, the content
// of a scroll area and a scroll area itself take keys of their own but are
// no controls, so Tab passes them and no ring is drawn round them.
#include "shared/widgets/keyboard_navigation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

namespace md {
namespace {

bool ringed(const QWidget* w) {
    for (const QWidget* ring :
         w->findChildren<QWidget*>(QStringLiteral("FocusRing"), Qt::FindDirectChildrenOnly))
        if (ring->isVisible()) return true;
    return false;
}

TEST(KeyboardNavigation, NoRingAndNoTabStopOnAPageOrAScrollArea) {
    installKeyboardNavigation();
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* first = new QPushButton(QStringLiteral("First"), &window);
    column->addWidget(first);
    auto* stack = new QStackedWidget(&window);
    auto* page = new QWidget;
    page->setFocusPolicy(Qt::StrongFocus);  // a screen that takes the space key
    auto* inPage = new QPushButton(QStringLiteral("In page"), page);
    (new QVBoxLayout(page))->addWidget(inPage);
    stack->addWidget(page);
    column->addWidget(stack);
    auto* area = new QScrollArea(&window);
    area->setFocusPolicy(Qt::StrongFocus);
    auto* content = new QWidget;
    content->setFocusPolicy(Qt::StrongFocus);
    content->setMinimumSize(200, 400);
    auto* inArea = new QPushButton(QStringLiteral("In area"), content);
    area->setWidget(content);
    column->addWidget(area);
    window.resize(400, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    first->setFocus(Qt::MouseFocusReason);
    QList<QWidget*> round{first};
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (now == first) break;
        round.append(now);
    }
    EXPECT_EQ(round, (QList<QWidget*>{first, inPage, inArea}));

    struct Case {
        const char* name;
        QWidget* widget;
        bool ring;
    };
    const Case cases[] = {
        {"a screen of a stack", page, false},
        {"a scroll area", area, false},
        {"what a scroll area scrolls", content, false},
        {"a button", inPage, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.widget->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), c.widget);
        EXPECT_EQ(ringed(c.widget), c.ring);
        // A click never rings, whatever it lands on.
        first->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
        EXPECT_FALSE(ringed(first));
    }
}

}  // namespace
}  // namespace md
