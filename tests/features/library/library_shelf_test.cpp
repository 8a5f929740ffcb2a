// The shelf and header of the library screen: the pinned header of the narrow
// layout, the search field beside the titles, the "NOW" mark, the overflow
// menu surviving a rebuild, the metadata read once per record, and which
// routes open a catalogue song.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include "features/library/data/score_metadata.h"
#include "features/library/screens/library_screen.h"
#include "features/library/widgets/record_card.h"
#include "features/omr/providers/omr_notifier.h"
#include "library_fixture.h"
#include "routing/app_router.h"
#include "routing/page_routes.h"
#include "shared/widgets/waveform.h"
#include "support/held_workers.h"

namespace md {
namespace {
using test::s;

// Builds a small score whose facts are known beforehand. The key and a tempo of 96 stand in the
// first measure alone; the others are empty. keyXml(1, 3), for example, gives measures 1 to 3 with
// one sharp. More measures make the text longer without changing key or tempo.
QString keyXml(int fifths, int measures) {
    QString body;
    for (int m = 0; m < measures; ++m)
        body += QStringLiteral("<measure number=\"%1\">%2</measure>")
                    .arg(m + 1)
                    .arg(m == 0 ? QStringLiteral(
                                      "<attributes><key><fifths>%1</fifths></key></attributes>"
                                      "<sound tempo=\"96\"/>")
                                      .arg(fifths)
                                : QString());
    return QStringLiteral(
               "<score-partwise><part-list><score-part id=\"P1\"/></part-list>"
               "<part id=\"P1\">%1</part></score-partwise>")
        .arg(body);
}

// Adds a playing state that the tests can switch by hand, and clears the hooks afterwards. Cards
// are rebuilt when the store or the search changes, so tests find them again by record id through
// cardOf instead of keeping pointers for long.
class LibraryShelfTest : public test::LibraryStoreTest {
protected:
    void SetUp() override {
        LibraryStoreTest::SetUp();
        OmrNotifier::instance().reset();
        // Installed before a screen exists, so that a screen built by the test finds this notifier
        // when it looks for the playing state.
        LibraryHooks::instance().playing = playing;
        AppRouter::instance().pushNamedAndRemoveAll(QStringLiteral("/library"));
    }
    void TearDown() override {
        LibraryHooks::instance().playing = {};
        // Cleared here rather than in the test that sets it, because that lambda refers to the
        // test's locals and has to go even when an assertion ends the test early.
        LibraryHooks::instance().nowPlayingCard = {};
        LibraryStoreTest::TearDown();
    }
    // Returns the id under which the store lists the new record. The source name is made from the
    // title, so different titles give different sources.
    QString save(const QString& title, int fifths = 0, int measures = 4) {
        return test::run(
            hive().saveScan(QStringLiteral("o_") + title, keyXml(fifths, measures), title));
    }
    // Events are run before returning, so the first layout is done and positions can be measured
    // straight away.
    std::unique_ptr<LibraryScreen> shown(int width, int height = 900) {
        auto screen = std::make_unique<LibraryScreen>();
        screen->resize(width, height);
        screen->show();
        QApplication::processEvents();
        return screen;
    }
    // Runs pending events first, so a rebuild that is due has happened before the search. The
    // pointer is good until the next rebuild, and null means that the record is not on the shelf.
    static RecordCard* cardOf(LibraryScreen* screen, const QString& id) {
        QApplication::processEvents();
        for (RecordCard* c : screen->shownCards())
            if (c->record().value("id").toString() == id) return c;
        return nullptr;
    }

    // Shared with the hooks, and false at the start of each test, since the fixture is built anew
    // for each.
    std::shared_ptr<ValueNotifier<bool>> playing = std::make_shared<ValueNotifier<bool>>(false);
};

TEST_F(LibraryShelfTest, NarrowHeaderStaysPinnedWhileTheRecordsScroll) {
    for (int i = 0; i < 3; ++i) save(QStringLiteral("Piece %1").arg(i));
    // A low window, so that three records are enough to make the page scroll.
    auto screen = shown(600, 500);
    QWidget* pinned = screen->pinnedHeader();
    ASSERT_TRUE(pinned->isVisible());
    EXPECT_EQ(pinned->height(), 66);
    EXPECT_TRUE(pinned->isAncestorOf(screen->searchField()));
    EXPECT_TRUE(
        pinned->isAncestorOf(screen->findChild<QToolButton*>(QStringLiteral("GridToggle"))));
    // Positions are taken relative to the screen, not to the scrolled content, so they show what
    // the user sees.
    const int restingTop = pinned->mapTo(screen.get(), QPoint()).y();
    EXPECT_GT(restingTop, 66);  // below the title header until scrolled

    QScrollBar* bar = screen->scrollArea()->verticalScrollBar();
    // The page must be able to scroll further than the header's resting place, or the header could
    // never reach the top and the check below would mean nothing.
    ASSERT_GT(bar->maximum(), restingTop);
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    // Scrolled to the end, far past its resting place, the header stops at the top edge instead of
    // leaving with the records.
    EXPECT_EQ(pinned->mapTo(screen.get(), QPoint()).y(), 0);
    EXPECT_TRUE(screen->searchField()->isVisible());
    // Nothing scrolled lies over it.
    const QPoint middle = pinned->mapTo(screen.get(), QPoint(pinned->width() / 2, 33));
    // childAt() gives the topmost visible child at a point. At half of the 66 px height it has to
    // be the header or something inside it; a card here would mean that the records are drawn over
    // it.
    QWidget* hit = screen->childAt(middle);
    EXPECT_TRUE(hit == pinned || pinned->isAncestorOf(hit));
    bar->setValue(0);
    QApplication::processEvents();
    EXPECT_EQ(pinned->mapTo(screen.get(), QPoint()).y(), restingTop);

    // 900 px is the wide layout, where the search field sits in the desktop header and the pinned
    // one is hidden.
    screen->resize(900, 500);
    QApplication::processEvents();
    EXPECT_FALSE(pinned->isVisible());
}

TEST_F(LibraryShelfTest, WideHeaderHoldsTheSearchFieldAtTheTitlesRight) {
    save(QStringLiteral("One"));
    // 720 is the narrowest wide layout, and 959 is the last width before the field gets its fixed
    // 360 px.
    for (int width : {720, 800, 959, 1200}) {
        SCOPED_TRACE(width);
        auto screen = shown(width);
        auto* header = screen->findChild<QWidget*>(QStringLiteral("DesktopHeader"));
        ASSERT_NE(header, nullptr);
        QLineEdit* field = screen->searchField();
        ASSERT_TRUE(field->isVisible());
        // The field and the labels can have different parents, so both are mapped into the
        // header's coordinates before they are compared.
        const QRect fieldBox(field->mapTo(header, QPoint()), field->size());
        int titlesRight = 0, titlesBottom = 0;
        for (QLabel* l : header->findChildren<QLabel*>()) {
            // The badge is no title, so it must not count towards the titles' right edge.
            if (l->objectName() == QStringLiteral("ShortcutBadge")) continue;
            const QRect box(l->mapTo(header, QPoint()), l->size());
            if (box.intersects(fieldBox)) ADD_FAILURE() << s(l->text()) << " under the field";
            // Uses the width the text needs, not the label's own width: a label stretched by the
            // layout would claim empty space up to the field.
            titlesRight = std::max(titlesRight, box.left() + l->sizeHint().width());
            titlesBottom = std::max(titlesBottom, box.bottom());
        }
        EXPECT_GE(fieldBox.left(), titlesRight);
        EXPECT_LE(fieldBox.top(), titlesBottom);  // beside the titles, not under them
        EXPECT_LE(fieldBox.right(), header->width());
        if (width >= 960) EXPECT_EQ(field->width(), 360);
    }
}

TEST_F(LibraryShelfTest, EmptyStateButtonsCarryTheirIcons) {
    // Nothing is saved first, because these buttons belong to the empty state.
    auto screen = shown(1000);
    for (const char* name : {"ScanNow", "EmptyImport"}) {
        auto* button = screen->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        const QImage icon = button->icon().pixmap(18, 18).toImage();
        ASSERT_FALSE(icon.isNull()) << name;
        int inked = 0;
        // Counts pixels that are more than half opaque. An icon that failed to draw can still be a
        // valid picture, but a fully transparent one, so a null check alone would miss it.
        for (int y = 0; y < icon.height(); ++y)
            for (int x = 0; x < icon.width(); ++x) inked += qAlpha(icon.pixel(x, y)) > 128;
        EXPECT_GT(inked, 20) << name;
    }
}

TEST_F(LibraryShelfTest, TheCurrentCardShowsNowOnlyWhilePlaying) {
    const QString a = save(QStringLiteral("Alpha"));
    const QString b = save(QStringLiteral("Beta"));
    auto screen = shown(1000);
    // Copied by value, so it stays usable after the card it came from has been rebuilt.
    const QVariantMap recordA = cardOf(screen.get(), a)->record();
    screen->openScore(recordA);
    QApplication::processEvents();
    // Being the current score is not enough: the mark also needs playback, which is still off
    // here.
    EXPECT_FALSE(cardOf(screen.get(), a)->isNow());

    playing->set(true);
    // Looked up again after the change, which also runs the pending events, because the card seen
    // before may have been replaced.
    RecordCard* card = cardOf(screen.get(), a);
    ASSERT_TRUE(card->isNow());
    EXPECT_FALSE(cardOf(screen.get(), b)->isNow());
    QWidget* pill = card->nowPill();
    ASSERT_TRUE(pill->isVisible());
    // At the top-right corner of the picture (8 px in, 150 high).
    EXPECT_LE(pill->geometry().right(), card->width() - 8);
    EXPECT_LT(pill->geometry().bottom(), 8 + 150);
    // Together with the two checks above, this places the pill in the right half of the card and
    // within the picture's height.
    EXPECT_GT(pill->geometry().left(), card->width() / 2);
    auto* wave = pill->findChild<Waveform*>();
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->size(), QSize(14, 9));
    EXPECT_TRUE(wave->isRunning());
    // Four gold bars, mid-ripple.
    wave->setControllerValueForTesting(0.3);
    const QImage bars = wave->grab().toImage();
    int gold = 0;
    for (int y = 0; y < bars.height(); ++y)
        for (int x = 0; x < bars.width(); ++x) {
            const QColor c = bars.pixelColor(x, y);
            // A comparison adds 0 or 1. A colour of 200, 160, 60 counts; white does not, since its
            // blue is above 140, and neither does a dark background.
            gold += c.red() > 180 && c.green() > 150 && c.blue() < 140;
        }
    EXPECT_GE(gold, 8);
    // Writes a picture, three times enlarged, only when the variable names a folder. The checks do
    // not depend on it.
    if (const QString dir = qEnvironmentVariable("MELODRIFT_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        card->grab().scaled(card->size() * 3).save(QDir(dir).filePath("shelf_card_now.png"));
    }
    const QImage picture = pill->grab().toImage();
    // Sampled 6 px from the right end at half height. Lightness runs from 0 to 255, so below 60 is
    // clearly dark.
    const QColor middle = picture.pixelColor(picture.width() - 6, picture.height() / 2);
    EXPECT_LT(middle.lightness(), 60);  // a dark pill

    // Another score becomes current: the mark follows it.
    screen->openScore(cardOf(screen.get(), b)->record());
    QApplication::processEvents();
    EXPECT_FALSE(cardOf(screen.get(), a)->isNow());
    EXPECT_TRUE(cardOf(screen.get(), b)->isNow());
    playing->set(false);
    EXPECT_FALSE(cardOf(screen.get(), b)->isNow());
}

TEST_F(LibraryShelfTest, OverflowMenuSurvivesARebuildOfTheLibrary) {
    const QString id = save(QStringLiteral("Menu"));
    auto screen = shown(1000);
    RecordCard* card = cardOf(screen.get(), id);
    ASSERT_NE(card->optionsButton(), nullptr);
    // These pointers turn null when their objects are destroyed, so the test can see that the card
    // and its menu are really gone without touching freed memory.
    QPointer<RecordCard> watched(card);
    QPointer<QMenu> menu;
    bool rebuilt = false;
    // While the menu is up, a file is handed over and the shelf is built anew.
    QTimer::singleShot(0, screen.get(), [&] {
        // Queued before the click, so it runs once the menu is up, even if the click does not
        // return until the menu closes.
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Saving a record is what makes the library rebuild its cards, including the one whose
        // menu is open.
        save(QStringLiteral("Arrived"));
        rebuilt = true;
        // A menu that outlived its card would otherwise stay up for good.
        QTimer::singleShot(100, [] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
    });
    card->optionsButton()->click();
    // Both parts are needed: the save must have run, and the old card must have been destroyed,
    // which may come some events later.
    ASSERT_TRUE(test::waitUntil([&] { return rebuilt && !watched; }));
    // The menu goes with its card, so no popup is left that points at a card that no longer
    // exists.
    EXPECT_FALSE(menu);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // On a card that stays, a choice still reaches its action.
    card = cardOf(screen.get(), id);
    QString chosen;
    QObject::connect(card, &RecordCard::menuChosen, [&](const QString& a) { chosen = a; });
    card->optionsButton()->click();
    ASSERT_NE(card->menu(), nullptr);
    // The entries are in the order rename, export, delete, so index 1 is export. The action is
    // triggered directly and needs no pointer or key.
    card->menu()->actions().at(1)->trigger();
    EXPECT_EQ(s(chosen), "export");
    // Closed by hand, since triggering an action in code does not close the menu, and an open
    // popup would take the next test's input.
    card->menu()->close();
}

// The wide card's menu draws "Delete" in red and the other entries in ink;
// Delete is still reached and chosen from the keyboard and the pointer.
TEST_F(LibraryShelfTest, TheMenusDeleteIsRedAndStillChosenByKeyAndPointer) {
    const QString id = save(QStringLiteral("Menu"));
    auto screen = shown(1000);
    RecordCard* card = cardOf(screen.get(), id);
    QString chosen;
    QObject::connect(card, &RecordCard::menuChosen, [&](const QString& a) { chosen = a; });
    card->optionsButton()->click();
    QMenu* menu = card->menu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 3);
    // Wants strong red with little green and blue: 220, 60, 60 counts, while dark ink fails on red
    // and white fails on green and blue.
    auto reddish = [](QColor c) { return c.red() > 200 && c.green() < 140 && c.blue() < 140; };
    // Taken before a key or the pointer touches the menu, so no entry is highlighted and the
    // colours are those at rest.
    const QImage picture = menu->grab().toImage();
    // Counts the red pixels within one entry's own rectangle, so the red of "Delete" cannot be put
    // down to its neighbours.
    auto redPixelsIn = [&](QAction* action) {
        int red = 0;
        const QRect row = menu->actionGeometry(action);
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x <= row.right(); ++x)
                red += reddish(picture.pixelColor(x, y));
        return red;
    };
    EXPECT_EQ(redPixelsIn(menu->actions().at(0)), 0) << "Rename";
    EXPECT_EQ(redPixelsIn(menu->actions().at(1)), 0) << "Export";
    // Asks for more than a few pixels, so that a stray edge pixel does not pass for red lettering.
    EXPECT_GT(redPixelsIn(menu->actions().at(2)), 8) << "Delete";

    // Down to the last entry and Enter, as a keyboard user would.
    for (int i = 0; i < 3; ++i) QTest::keyClick(menu, Qt::Key_Down);
    EXPECT_EQ(menu->activeAction(), menu->actions().at(2));
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(s(chosen), "delete");

    // Emptied so that the pointer check below cannot pass on the choice made from the keyboard.
    chosen.clear();
    // The card drops its menu only after it has closed; clicking the button sooner could meet the
    // old one.
    ASSERT_TRUE(test::waitUntil([&] { return card->menu() == nullptr; })) << "the menu closed";
    card->optionsButton()->click();
    menu = card->menu();
    ASSERT_NE(menu, nullptr);
    // Mouse events need a menu that is really on screen, with its entries laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QPointer<QMenu> open(menu);
    const QPoint at = menu->actionGeometry(menu->actions().at(2)).center();
    // The pointer moves onto the entry before the press, as a real one would, so that the entry is
    // the active one when the button goes down.
    QTest::mouseMove(menu, at);
    QTest::mousePress(menu, Qt::LeftButton, {}, at);
    // Checked between press and release: had the press closed the menu, the release would go to a
    // destroyed widget and nothing would be chosen.
    ASSERT_TRUE(open) << "a press on the entry keeps the menu up";
    QTest::mouseRelease(menu, Qt::LeftButton, {}, at);
    EXPECT_EQ(s(chosen), "delete");
}

TEST_F(LibraryShelfTest, MetadataIsReadOncePerRecordNotOnEveryPaint) {
    // One sharp and three measures, which the checks below read back as G Major and 3.
    const QString g = save(QStringLiteral("Gee"), 1, 3);
    save(QStringLiteral("Dee"), 2, 5);
    auto screen = shown(1000);
    RecordCard* card = cardOf(screen.get(), g);
    ASSERT_NE(card, nullptr);
    // Painted once before the count is taken, so that whatever the first paint reads is not held
    // against the later ones.
    card->grab();
    const int digests = ScoreMetadata::textDigestCount();
    for (int i = 0; i < 5; ++i)
        for (RecordCard* c : screen->shownCards()) c->grab();
    // Both titles contain an "e", so both records stay listed while the search makes the shelf go
    // through them again.
    screen->searchField()->setText(QStringLiteral("e"));
    QApplication::processEvents();
    for (RecordCard* c : screen->shownCards()) c->grab();
    // Five more rounds of painting, a search and a repaint have digested no text again.
    EXPECT_EQ(ScoreMetadata::textDigestCount(), digests);

    // The copy keeps the old MusicXML, whatever the store does to the record afterwards.
    const QVariantMap before = card->record();
    EXPECT_EQ(s(ScoreMetadata::keyOf(before)), "G Major");
    EXPECT_EQ(ScoreMetadata::measuresOf(before), 3);
    EXPECT_EQ(ScoreMetadata::tempoOf(before), 96);
    // A rename lists the record anew with the same text; a new text is read anew.
    test::run(hive().updateScanTitle(g, QStringLiteral("Renamed")));
    // Three flats and seven measures, so key and length both differ from the first text and a
    // stale answer would show.
    test::run(hive().updateScan(g, keyXml(-3, 7), QStringLiteral("Renamed")));
    QVariantMap after;
    // The store's list is asked again, because the earlier copy does not follow the update.
    for (const QVariantMap& r : hive().getAllScans())
        if (r.value("id") == g) after = r;
    EXPECT_EQ(s(ScoreMetadata::keyOf(after)), "E♭ Major");
    EXPECT_EQ(ScoreMetadata::measuresOf(after), 7);
    EXPECT_EQ(s(ScoreMetadata::keyOf(before)), "G Major");  // an older copy still reads its own
}

TEST_F(LibraryShelfTest, ALongScoreIsListedAtOnceAndShowsItsFactsOnceAWorkerReadThem) {
    // The count doubles, 4, 8, 16 and so on, until the text reaches the size from which reading is
    // left to a worker. The test follows the constant instead of fixing a length.
    int measures = 4;
    while (keyXml(2, measures).size() < ScoreMetadata::kReadAheadFrom) measures *= 2;
    const QString id = test::run(hive().saveScan(QStringLiteral("o_long"), keyXml(2, measures),
                                                 QStringLiteral("Long")));
    // A text of its own: not read by an earlier test.
    test::run(hive().saveScan(QStringLiteral("o_short"),
                              keyXml(1, 3) + QStringLiteral("<!-- beside a long score -->"),
                              QStringLiteral("Short")));
    // The counters run for the whole process, so the test compares against their values at this
    // point and not against zero.
    const int parses = ScoreMetadata::parseCount();
    const int digests = ScoreMetadata::textDigestCount();
    // Declared outside the block so that the screen outlives the hold on the workers and can take
    // in their result.
    std::unique_ptr<LibraryScreen> screen;
    {
        // Not painted while held: the raster engine fills on the pool too.
        test::HeldWorkers held;
        screen = std::make_unique<LibraryScreen>();
        screen->resize(1000, 900);
        RecordCard* card = cardOf(screen.get(), id);
        ASSERT_NE(card, nullptr);
        // The title comes from the record itself and needs no reading of the text, so it is there
        // while key and facts are still empty.
        EXPECT_EQ(s(ScoreMetadata::displayTitle(card->record())), "Long");
        EXPECT_EQ(s(card->keyLine()), "");
        EXPECT_EQ(s(card->factsLine()), "");
        // Only the short score is read where it is shown.
        EXPECT_EQ(ScoreMetadata::parseCount(), parses + 1) << "parsed on the window's thread";
        EXPECT_EQ(ScoreMetadata::textDigestCount(), digests + 1) << "digested on the window's thread";
        auto* counts = screen->findChild<QLabel*>(QStringLiteral("LibraryCounts"));
        ASSERT_NE(counts, nullptr);
        // Both pieces are counted, but only the short score's three measures; the long one adds
        // nothing until it has been read.
        EXPECT_TRUE(counts->text().startsWith(QStringLiteral("2 pieces · 3 measures")))
            << s(counts->text());
    }
    // The workers are free again from here on, so the screen may be painted and the long score's
    // facts can arrive.
    screen->show();
    ASSERT_TRUE(test::waitUntil([&] {
        // Found anew on each try and allowed to be null, because the arriving facts can cause a
        // rebuild.
        RecordCard* card = cardOf(screen.get(), id);
        return card && !card->factsLine().isEmpty();
    }));
    RecordCard* card = cardOf(screen.get(), id);
    card->grab();
    // Two sharps give D Major.
    EXPECT_EQ(s(card->keyLine()), "D Major");
    EXPECT_EQ(s(card->factsLine()), QStringLiteral("%1 bars · 96 BPM").arg(measures).toStdString());
    auto* counts = screen->findChild<QLabel*>(QStringLiteral("LibraryCounts"));
    ASSERT_NE(counts, nullptr);
    // The long score's measures have now joined the short one's three: a count of 1024 would read
    // as 1027.
    EXPECT_TRUE(counts->text().startsWith(QStringLiteral("2 pieces · %1 measures").arg(measures + 3)))
        << s(counts->text());
    // The long score was read once, on the worker.
    EXPECT_EQ(ScoreMetadata::textDigestCount(), digests + 2);
    // The two counters part here: the worker's reading raised the digest count to two in total,
    // while the parse count stays at the short score's one.
    EXPECT_EQ(ScoreMetadata::parseCount(), parses + 1);
}

// A long score opened before its facts are read (just after a start): its
// now-playing card shows its title at once and its key and length once a
// worker read them, and nothing reads the long text on the window's thread.
TEST_F(LibraryShelfTest, ALongScoreOpenedBeforeItsFactsAreReadFillsItsNowPlayingCardWhenTheyLand) {
    // Grows the text to the worker's size again, this time with three sharps.
    int measures = 4;
    while (keyXml(3, measures).size() < ScoreMetadata::kReadAheadFrom) measures *= 2;
    // The added comment makes the text one that no other test has had read, so its facts cannot be
    // known already.
    const QString xml = keyXml(3, measures) + QStringLiteral("<!-- opened at once -->");
    const QString id =
        test::run(hive().saveScan(QStringLiteral("o_opened"), xml, QStringLiteral("Opened")));
    QStringList lines;
    // Notes the key line of each now-playing card the screen asks for, so the list shows how the
    // line changes over time. The widget returned belongs to the parent handed in.
    LibraryHooks::instance().nowPlayingCard = [&](QVariantMap record, QString keyLine, bool, bool,
                                                  std::function<void()>, QWidget* parent) {
        EXPECT_EQ(record.value("id").toString(), id);
        lines << keyLine;
        return new QWidget(parent);
    };
    const int parses = ScoreMetadata::parseCount();
    const int digests = ScoreMetadata::textDigestCount();
    std::unique_ptr<LibraryScreen> screen;
    {
        test::HeldWorkers held;
        // Makes the score current before the screen exists, with the record's id, so the very
        // first now-playing card is already for the unread text.
        OmrNotifier::instance().setResult(OmrResult{xml, OmrProvider::cache, 0, std::nullopt, id});
        screen = std::make_unique<LibraryScreen>();
        screen->resize(1000, 900);
        ASSERT_FALSE(lines.isEmpty()) << "no now-playing card";
        // The card is not held back for the missing facts; it comes with an empty line and is
        // asked for again later.
        EXPECT_EQ(s(lines.last()), "");
        EXPECT_EQ(ScoreMetadata::parseCount(), parses) << "parsed on the window's thread";
        EXPECT_EQ(ScoreMetadata::textDigestCount(), digests) << "digested on the window's thread";
    }
    ASSERT_TRUE(test::waitUntil([&] { return !lines.last().isEmpty(); }));
    // Three sharps give A Major; the measure count is the one the loop above arrived at.
    EXPECT_EQ(s(lines.last()), QStringLiteral("A Major · %1 measures").arg(measures).toStdString());
    EXPECT_EQ(ScoreMetadata::parseCount(), parses) << "read again after the worker";
}

// A long score's text is searched on a worker: the search field answers at
// once, and the shelf lists what lower-casing every whole text would have
// found, the long score once its search lands.
TEST_F(LibraryShelfTest, TheFirstSearchOfALongScoreRunsOnAWorkerAndListsTheSameScores) {
    int measures = 4;
    while (keyXml(1, measures).size() < ScoreMetadata::kReadAheadFrom) measures *= 2;
    // Written in mixed and upper case, while the queries below use other cases, so a match proves
    // that case is ignored. The same line goes into the long score and one of the short ones.
    const QString composer = QStringLiteral("<creator>Jan Dismas ZELENKA</creator>");
    const QString longId = test::run(hive().saveScan(
        QStringLiteral("o_searched"), keyXml(1, measures) + composer, QStringLiteral("Long")));
    const QString shortId = test::run(hive().saveScan(
        QStringLiteral("o_with"), keyXml(0, 2) + composer, QStringLiteral("Short")));
    // Has neither the composer nor "zelenka" in its title, so it must stay out of that search.
    const QString otherId = test::run(
        hive().saveScan(QStringLiteral("o_without"), keyXml(0, 3), QStringLiteral("Other")));
    // Not painted: the raster engine fills on the pool, held below.
    auto screen = std::make_unique<LibraryScreen>();
    screen->resize(1000, 900);
    auto* search = screen->findChild<QLineEdit*>(QStringLiteral("LibrarySearch"));
    ASSERT_NE(search, nullptr);
    // The ids are sorted, so the comparisons are about which scores are listed and not about their
    // order on the shelf.
    const auto listed = [&] {
        QApplication::processEvents();
        QStringList ids;
        for (RecordCard* c : screen->shownCards()) ids << c->record().value("id").toString();
        ids.sort();
        return ids;
    };
    {
        test::HeldWorkers held;
        search->setText(QStringLiteral("zelenka"));
        // Waits for the short score's hit. The outcome is not checked here, because the comparison
        // that follows gives a clearer message.
        test::waitUntil([&] { return !listed().isEmpty(); }, 1000);
        // With the workers held, the short match is listed alone; the long score would appear here
        // only if its text had been searched on the spot.
        EXPECT_EQ(s(listed().join(',')), s(shortId))
            << "the long text was searched on the window's thread";
    }
    // Covers a word from the text, a phrase with capitals and a space, a title, a string found in
    // none of the scores, the empty query that lists all three, and markup that only the long
    // score contains, as the other two have a key of 0.
    const struct {
        const char* query;
        QStringList ids;
    } cases[] = {
        {"zelenka", {longId, shortId}},
        {"Dismas Z", {longId, shortId}},
        {"long", {longId}},  // its title
        {"<!--", {}},
        {"", {longId, shortId, otherId}},
        {"<fifths>1</fifths>", {longId}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.query);
        QStringList want = c.ids;
        // Sorted like the shelf's ids, since the table lists them in the order they were saved.
        want.sort();
        search->setText(QString::fromUtf8(c.query));
        EXPECT_TRUE(test::waitUntil([&] { return listed() == want; })) << s(listed().join(','));
        // Nothing more lands and changes it.
        test::waitUntil([] { return false; }, 100);
        EXPECT_EQ(s(listed().join(',')), s(want.join(',')));
    }
}

TEST_F(LibraryShelfTest, OnlyTheDiscoverRouteOpensACatalogueSong) {
    // The router turns this link into the library route. Its rewritten arguments become a case of
    // their own below, so that what the router really passes on is tested.
    const GeneratedRoute deepLink =
        generateRoute(RouteSettings{QStringLiteral("/melodrift/scores?slug=moonlight"), {}, false});
    ASSERT_EQ(deepLink.route, PageRoutes::library);
    const QVariantMap slugMap{{"slug", "moonlight"}};
    using Factory = QWidget* (*)(const QVariant&, QWidget*);
    // Each row pairs one of the two factories with arguments and the slug the new screen must
    // hold. create ignores a slug, while createWithSlug takes it only from a map and only when the
    // value is text: the number 3 and a bare string both give an empty slug.
    const struct {
        const char* label;
        Factory factory;
        QVariant arguments;
        const char* slug;
    } cases[] = {
        {"library with a slug", &LibraryScreen::create, slugMap, ""},
        {"library from a rewritten deep link", &LibraryScreen::create, deepLink.settings.arguments,
         ""},
        {"discover with a slug", &LibraryScreen::createWithSlug, slugMap, "moonlight"},
        {"discover with a slug that is no text", &LibraryScreen::createWithSlug,
         QVariantMap{{"slug", 3}}, ""},
        {"discover with a bare text", &LibraryScreen::createWithSlug,
         QVariant(QStringLiteral("moonlight")), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Made without a parent, so the test owns the widget and destroys it before the next case.
        std::unique_ptr<QWidget> made(c.factory(c.arguments, nullptr));
        // The factories return a plain QWidget, so the type is checked before the slug is read.
        auto* screen = qobject_cast<LibraryScreen*>(made.get());
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(s(screen->initialSlug()), c.slug);
    }
}

}  // namespace
}  // namespace md
