// The library on a desktop: the keyboard walks it and presses its cards,
// its menu is a popup and its dialogs are drawn inside the window, and its sideways rows
// show no scroll bars and leave the upright wheel to the page.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include "features/library/data/import_service.h"
#include "features/library/screens/library_screen.h"
#include "features/library/widgets/record_card.h"
#include "features/omr/providers/omr_notifier.h"
#include "library_fixture.h"
#include "routing/app_router.h"
#include "shared/widgets/keyboard_navigation.h"

namespace md {
namespace {
using test::s;

// Starts each test on the library route with the four default scores stored and the keyboard
// navigation installed. The notifier and the router are singletons, so they are reset here rather
// than trusted to be as new.
class LibraryKeyboardTest : public test::LibraryStoreTest {
protected:
    void SetUp() override {
        LibraryStoreTest::SetUp();
        OmrNotifier::instance().reset();
        AppRouter::instance().pushNamedAndRemoveAll(QStringLiteral("/library"));
        installKeyboardNavigation();
        test::run(ImportService::seedDefaultScores());
    }
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QDialog")) w->close();
        // Lets the closed dialogs finish their pending work while the store is still open.
        QApplication::processEvents();
        LibraryStoreTest::TearDown();
    }
    // Gives the caller a screen that is shown and active, because a window without activation has
    // no focus widget and Tab would lead nowhere. EXPECT is used since a function that returns a
    // value cannot contain ASSERT.
    std::unique_ptr<LibraryScreen> shownActive(QSize size) {
        auto screen = std::make_unique<LibraryScreen>();
        screen->resize(size);
        screen->move(40, 30);
        screen->show();
        screen->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        QApplication::processEvents();
        return screen;
    }
    static QWidget* visibleTopLevel(const QString& name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible()) return w;
        return nullptr;
    }
    // The key goes to the window and not to a chosen widget, so Qt passes it to whatever has the
    // focus, as with a real keyboard. The events it causes are handled before the test looks at
    // the result.
    static void press(QWidget* screen, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
        QTest::keyClick(screen->windowHandle(), key, mods);
        QApplication::processEvents();
    }
};

TEST_F(LibraryKeyboardTest, TabWalksInReadingOrderRingsTheControlAndEnterOrSpacePressesIt) {
    auto screen = shownActive({1440, 900});
    const QList<RecordCard*> shelf = screen->shownCards();
    ASSERT_EQ(shelf.size(), 4);

    // One whole round of Tab from the search field.
    screen->searchField()->setFocus(Qt::MouseFocusReason);
    QList<QWidget*> round{static_cast<QWidget*>(screen->searchField())};
    // The limit of 200 ends the walk if Tab never comes back to the search field.
    for (int i = 0; i < 200; ++i) {
        press(screen.get(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (now == static_cast<QWidget*>(screen->searchField())) break;
        // Catches a smaller circle that leaves out the search field, for instance two controls
        // passing the focus to each other.
        ASSERT_FALSE(round.contains(now)) << "each control once per round";
        round.append(now);
    }
    // The loop can also end by reaching its limit; this tells that apart from a completed round.
    ASSERT_EQ(QApplication::focusWidget(), screen->searchField()) << "Tab comes round";
    // The cards come one after the other, left to right, after the chips above them.
    const qsizetype first = round.indexOf(shelf.first());
    ASSERT_GE(first, 0) << "the cards take the keyboard's focus";
    QList<QWidget*> cardsInRound;
    for (QWidget* w : round)
        if (qobject_cast<RecordCard*>(w)) cardsInRound.append(w);
    // Comparing the whole lists checks the order and that no card is left out.
    EXPECT_EQ(cardsInRound, (QList<QWidget*>{shelf.begin(), shelf.end()}));
    for (QWidget* w : round) {
        // Positions are mapped to the screen because the widgets have different parents and their
        // own y values could not be compared.
        const int y = w->mapTo(screen.get(), QPoint(0, 0)).y();
        if (w->objectName().startsWith(QStringLiteral("Chip_"))) {
            EXPECT_LT(round.indexOf(w), first) << s(w->objectName());
            EXPECT_LT(y, shelf.first()->mapTo(screen.get(), QPoint(0, 0)).y());
        }
    }
    // Shift+Tab walks the same round backwards.
    shelf[2]->setFocus(Qt::TabFocusReason);
    // One step back from the third card must reach its predecessor in the recorded round.
    press(screen.get(), Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), round[round.indexOf(shelf[2]) - 1]);

    // The card Tab reached wears the ring: the accent along its edge.
    round[round.indexOf(shelf[2]) - 1]->setFocus(Qt::OtherFocusReason);
    // The focus is first put on the control before the card, so the card is reached by a real Tab
    // press; the ring depends on how the focus arrived.
    press(screen.get(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), shelf[2]);
    const QImage picture = screen->grab().toImage();
    const QPoint at = shelf[2]->mapTo(screen.get(), QPoint(0, 0));
    // Samples the picture at half the card's height, one pixel inside its left edge, where the
    // ring is drawn. The second sample lies four pixels outside and shows that the accent does not
    // cover the surroundings as well.
    const QColor edge = picture.pixelColor(at + QPoint(1, shelf[2]->height() / 2));
    const QColor beside = picture.pixelColor(at + QPoint(-4, shelf[2]->height() / 2));
    EXPECT_EQ(edge.name(), QColor::fromRgb(0xF3C969).name()) << "beside: " << s(beside.name());
    EXPECT_NE(beside.name(), edge.name());
    // Pictures are kept only if the variable names a folder; the checks do not depend on it.
    if (const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR"); !dir.isEmpty())
        picture.save(dir + QStringLiteral("/library_focus_ring.png"));
    // A click moves no ring.
    shelf[3]->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    const QImage clicked = screen->grab().toImage();
    const QPoint at3 = shelf[3]->mapTo(screen.get(), QPoint(0, 0));
    EXPECT_NE(clicked.pixelColor(at3 + QPoint(1, shelf[3]->height() / 2)).name(),
              QColor::fromRgb(0xF3C969).name());

    // Enter, and Space, open the focused card's score.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        // The round before has opened a score, so the route is set back; otherwise the check for
        // Space could pass on what Enter did.
        AppRouter::instance().pushNamedAndRemoveAll(QStringLiteral("/library"));
        QApplication::processEvents();
        RecordCard* card = screen->shownCards().at(1);  // opening a score rebuilds the shelf
        // Copied before the key is pressed, because the card may be gone once the score is open.
        const QString id = card->record().value("id").toString();
        card->setFocus(Qt::TabFocusReason);
        press(screen.get(), key);
        EXPECT_EQ(s(AppRouter::instance().currentRoute()), s(QStringLiteral("/score?id=") + id))
            << key;
    }
}

// The card's menu is a popup; its rename and delete dialogs are drawn inside
// the window over a dim barrier, never as windows of their own. Escape
// cancels and gives the focus back to the card, Enter confirms.
TEST_F(LibraryKeyboardTest, TheCardsMenuIsAPopupAndItsDialogsAreDrawnInsideTheWindow) {
    auto screen = shownActive({1200, 800});
    const QVariantMap record = screen->shownCards().first()->record();
    const QString id = record.value("id").toString();

    screen->showContextSheet(record);
    QWidget* menu = visibleTopLevel(QStringLiteral("ContextSheet"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->windowType(), Qt::Popup);
    // An open popup takes the keyboard and mouse input, so it is closed and the screen made active
    // again before the dialogs are tried.
    menu->close();
    QApplication::processEvents();
    screen->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));

    // Lists the visible windows so that a dialog opened as a window of its own would show up as a
    // difference.
    auto visibleWindows = [] {
        QList<QWidget*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) out.append(w);
        return out;
    };
    // Searches the screen's children, not the top-level widgets, as the dialogs are drawn inside
    // it. Hidden ones are skipped because a closed dialog may not be deleted yet. The return type
    // is spelled out since a pointer and nullptr would not deduce to the same type.
    auto shownDialog = [&](const char* name) -> QWidget* {
        for (QWidget* w : screen->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisible()) return w;
        return nullptr;
    };
    // Gives an empty map for an id that is not stored, which is how the delete case sees that it
    // was confirmed.
    auto stored = [&](const QString& recordId) {
        for (const QVariantMap& r : hive().getAllScans())
            if (r.value("id").toString() == recordId) return r;
        return QVariantMap();
    };
    // Cards are looked up by record id each time, because a change in the store makes them anew
    // and an old pointer would be stale.
    auto cardOf = [&](const QString& recordId) -> RecordCard* {
        for (RecordCard* c : screen->shownCards())
            if (c->record().value("id").toString() == recordId) return c;
        return nullptr;
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<void()> typeAndConfirm;
        std::function<bool()> confirmed;
    };
    // Both cases use the same record, so renaming has to come before deleting.
    const Case dialogs[] = {
        {"RenameDialog", [&] { screen->showRenameDialog(record); },
         [&] {
             // The text goes to the widget that has the focus, with no click on the field. The
             // title must then be exactly "Nocturne", so the typing has to replace the old title
             // and not add to it.
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Nocturne"));
             press(screen.get(), Qt::Key_Return);
         },
         [&] { return stored(id).value("title").toString() == "Nocturne"; }},
        {"DeleteDialog", [&] { screen->confirmDelete(id); },
         [&] { press(screen.get(), Qt::Key_Return); }, [&] { return stored(id).isEmpty(); }},
    };
    // Taken after the menu is closed and before a dialog opens, as the state to compare with.
    const QList<QWidget*> windowsBefore = visibleWindows();
    const QColor cornerBefore = screen->grab().toImage().pixelColor(3, 3);
    for (const Case& c : dialogs) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(test::waitUntil([&] { return cardOf(id) != nullptr; }));
        // Gives Escape a definite place to return the focus to.
        cardOf(id)->setFocus(Qt::TabFocusReason);
        c.open();
        QApplication::processEvents();
        QWidget* dialog = shownDialog(c.name);
        ASSERT_NE(dialog, nullptr);
        // Both are needed: it is no window itself, and the window it belongs to is this screen.
        EXPECT_FALSE(dialog->isWindow());
        EXPECT_EQ(dialog->window(), screen.get());
        EXPECT_EQ(visibleWindows(), windowsBefore) << "no second window while it is open";
        EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << "the keys go to it";
        // The barrier dims the screen beside the dialog.
        const QImage dimmed = screen->grab().toImage();
        const QColor corner = dimmed.pixelColor(3, 3);
        if (const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR"); !dir.isEmpty())
            dimmed.save(dir + QStringLiteral("/library_") + QString::fromLatin1(c.name) + ".png");
        // Lightness runs from 0 to 255 and has to fall by more than 20, so a corner of 60 must
        // come down to 39 or less. A smaller change does not count as dimmed.
        EXPECT_LT(corner.lightness(), cornerBefore.lightness() - 20);

        press(screen.get(), Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return shownDialog(c.name) == nullptr; }));
        // The dialog being gone is not enough; the stored record must also be untouched.
        EXPECT_FALSE(c.confirmed()) << "Escape cancels";
        EXPECT_EQ(QApplication::focusWidget(), cardOf(id)) << "the focus is back on the card";

        // Opened a second time, so the confirming run also shows that a cancelled dialog can be
        // opened again.
        c.open();
        QApplication::processEvents();
        ASSERT_NE(shownDialog(c.name), nullptr);
        c.typeAndConfirm();
        ASSERT_TRUE(test::waitUntil([&] { return c.confirmed(); })) << "Enter confirms";
        ASSERT_TRUE(test::waitUntil([&] { return shownDialog(c.name) == nullptr; }));
        // The name is a C string, so it is compared through std::string to compare the text and
        // not the pointers. After a delete there is no card left to take the focus.
        if (c.name == std::string("RenameDialog"))
            EXPECT_TRUE(test::waitUntil([&] {
                return cardOf(id) && QApplication::focusWidget() == cardOf(id);
            })) << "the card made anew keeps the focus";
    }
}

// The window is made small so that the page has something to scroll; otherwise the wheel could not
// move it.
TEST_F(LibraryKeyboardTest, SidewaysRowsShowNoScrollBarAndTheWheelOverThemScrollsThePage) {
    auto screen = shownActive({700, 520});
    auto* page = screen->scrollArea();
    ASSERT_GT(page->verticalScrollBar()->maximum(), 0) << "the page is taller than the window";
    if (const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR"); !dir.isEmpty())
        screen->grab().save(dir + QStringLiteral("/library_700.png"));
    // The rows that hold the category chips and the cards.
    for (const char* content : {"CategoryChips", "RecordCard"}) {
        SCOPED_TRACE(content);
        QAbstractScrollArea* strip = nullptr;
        // Climbs from the content to the nearest scroll area around it, which is the row. If the
        // row had none, the climb would end at the page itself, so the two are checked to be
        // different.
        for (QWidget* w = screen->findChild<QWidget*>(QString::fromLatin1(content)); w && !strip;
             w = w->parentWidget())
            strip = qobject_cast<QAbstractScrollArea*>(w);
        ASSERT_NE(strip, nullptr);
        ASSERT_NE(strip, page);
        for (QScrollBar* bar : strip->findChildren<QScrollBar*>())
            EXPECT_FALSE(bar->isVisible()) << "no native bar under the row";

        // Both rows start from the top of the page, so the second does not depend on how far the
        // first one scrolled.
        page->verticalScrollBar()->setValue(0);
        page->ensureWidgetVisible(strip, 0, 0);
        QApplication::processEvents();
        const int pageBefore = page->verticalScrollBar()->value();
        const int rowBefore = strip->horizontalScrollBar()->value();
        // As the system delivers it: to the widget under the pointer, then on
        // to each parent while the one before leaves it.
        const QPoint at = strip->viewport()->mapTo(screen.get(), QPoint(20, 10));
        // Bringing the row into view may already have moved the page to its end. The wheel then
        // turns up instead of down, so there is room for the page to move in either case.
        const bool down = pageBefore < page->verticalScrollBar()->maximum();
        QWidget* under = screen->childAt(at);
        ASSERT_NE(under, nullptr);
        for (QWidget* w = under; w; w = w->parentWidget()) {
            const QPointF local = w->mapFrom(screen.get(), QPointF(at));
            // 120 units are one notch of an ordinary wheel. The amount is purely vertical, so a
            // row that moves sideways has turned it into horizontal scrolling.
            QWheelEvent wheel(local, w->mapToGlobal(local), QPoint(), QPoint(0, down ? -120 : 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // A new event starts out as accepted. Clearing that first lets isAccepted tell whether
            // the widget really took it.
            wheel.ignore();
            QApplication::sendEvent(w, &wheel);
            if (wheel.isAccepted()) break;
        }
        QApplication::processEvents();
        // The two checks belong together: the page must have moved and the row must be where it
        // was.
        EXPECT_NE(page->verticalScrollBar()->value(), pageBefore) << "the page scrolls";
        EXPECT_EQ(strip->horizontalScrollBar()->value(), rowBefore) << "the row stays";
    }
}

}  // namespace
}  // namespace md
