/*
 * Drives the library screen and the import hub the way a user would, then checks the widgets, the
 * store and the current route. A test fills the store through hive(), shows a screen at a chosen
 * width, acts on it through its methods or through child widgets found by object name, and looks
 * at the result once queued events have run. Failures and slow work are put in through
 * LibraryActions, LibraryHooks or setPickAndImport. The notifier, router and hooks are shared by
 * the whole process, so the fixture resets the first two and a test that sets a hook clears it
 * again.
 */
#include "features/library/screens/library_screen.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "features/library/data/import_service.h"
#include "features/library/screens/import_hub_screen.h"
#include "features/library/widgets/record_card.h"
#include "features/omr/providers/omr_notifier.h"
#include "library_fixture.h"
#include "routing/app_router.h"

namespace md {
namespace {
using test::s;

// Looks in the whole top-level window, so any widget inside it can be passed. No label gives an
// empty string, which lets a test poll until a message turns up.
QString snack(QWidget* w) {
    auto* l = w->window()->findChild<QLabel*>(QStringLiteral("SnackBar"));
    return l ? l->text() : QString();
}
// A sheet or dialog by name: a window of its own, or drawn inside one.
QWidget* visibleNamed(const QString& name) {
    // Visibility is checked for both kinds because a closed sheet can stay in the widget tree for
    // a while; without it an earlier, hidden sheet of the same name could be returned.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == name && w->isVisible()) return w;
        for (QWidget* inside : w->findChildren<QWidget*>(name))
            if (inside->isVisible()) return inside;
    }
    // Callers that go on to use the sheet need a non-null result, so the lookup comes after the
    // call that opens it.
    return nullptr;
}
// The class is matched by name through the meta-object, which takes in subclasses of QDialog too.
void closeDialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QDialog")) w->close();
}

// New widgets of a shown screen appear after the queued show events.
QList<RecordCard*> cards(LibraryScreen* screen) {
    QApplication::processEvents();
    return screen->shownCards();
}

// Adds clean navigation and recognition state to the store fixture. The base SetUp runs first and
// the base TearDown last, so the store is there for as long as a test's own set-up and clean-up
// run.
class LibraryScreenTest : public test::LibraryStoreTest {
protected:
    void SetUp() override {
        LibraryStoreTest::SetUp();
        // The current score lives in a singleton, so one opened by an earlier test would otherwise
        // still be current here.
        OmrNotifier::instance().reset();
        // Empties the route stack down to the library, so a test that compares currentRoute()
        // starts from a known place.
        AppRouter::instance().pushNamedAndRemoveAll(QStringLiteral("/library"));
    }
    void TearDown() override {
        // A dialog left open by a test that stopped early would be found by visibleNamed in the
        // next one.
        closeDialogs();
        LibraryStoreTest::TearDown();
    }
    // The width picks the layout while the height stays at 900. The caller owns the screen, and it
    // goes away at the end of the caller's scope, before TearDown touches the store.
    std::unique_ptr<LibraryScreen> shown(int width) {
        auto screen = std::make_unique<LibraryScreen>();
        screen->resize(width, 900);
        screen->show();
        return screen;
    }
};

TEST_F(LibraryScreenTest, ShowsSeededRecordsFiltersAndOpensThem) {
    test::run(ImportService::seedDefaultScores());
    auto screen = shown(1440);
    ASSERT_EQ(cards(screen.get()).size(), 4);
    EXPECT_TRUE(screen->searchField()->isVisible());
    // The counts line is matched only up to its first separator, because what follows depends on
    // the contents of the seeded scores.
    auto* counts = screen->findChild<QLabel*>(QStringLiteral("LibraryCounts"));
    EXPECT_TRUE(counts->text().startsWith(QStringLiteral("4 pieces · ")));

    screen->searchField()->setText(QStringLiteral("elise"));
    ASSERT_EQ(cards(screen.get()).size(), 1);
    screen->searchField()->setText(QStringLiteral("nothing-like-this"));
    EXPECT_TRUE(cards(screen.get()).isEmpty());
    EXPECT_NE(screen->findChild<QLabel*>(QStringLiteral("NoMatches")), nullptr);
    // The search has to be cleared before the category is chosen, or the leftover text would still
    // filter out every card.
    screen->searchField()->clear();
    screen->selectCategory(QStringLiteral("Jazz"));  // "Happy Birthday (Jazz)"
    // An ASSERT rather than an EXPECT, since first() on an empty list below would be undefined.
    ASSERT_EQ(cards(screen.get()).size(), 1);

    const QVariantMap record = cards(screen.get()).first()->record();
    screen->openScore(record);
    // Opening a record has two effects that must agree: the notifier's result carries the record's
    // id, and the route carries the same id in its query.
    EXPECT_EQ(OmrNotifier::instance().state().result->id, record.value("id").toString());
    EXPECT_EQ(s(AppRouter::instance().currentRoute()), s(QStringLiteral("/score?id=") + record.value("id").toString()));
}

TEST_F(LibraryScreenTest, TypedSearchLandsWholeWithFocusAndCaretAndFilters) {
    test::run(ImportService::seedDefaultScores());
    // One width on each side of the 720 px switch, so the field is tried in both the wide and the
    // narrow header.
    for (int width : {1440, 600}) {
        SCOPED_TRACE(width);
        auto screen = shown(width);
        screen->activateWindow();
        // Key events sent to the window reach a focus widget only while the window is active, so
        // typing has to wait for that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(screen.get()));
        QLineEdit* field = screen->searchField();
        field->setFocus(Qt::MouseFocusReason);
        // Keys go to whatever has the focus, as the keyboard's do; each key
        // rebuilds the screen before the next arrives.
        for (const QChar c : QStringLiteral("elise")) {
            QTest::keyClick(screen->windowHandle(), c.toLatin1());
            QApplication::processEvents();
        }
        EXPECT_EQ(s(field->text()), "elise");
        EXPECT_TRUE(field->hasFocus());
        // The caret stands behind the fifth letter. A field filled anew on a rebuild could hold
        // the right text and still have its caret elsewhere.
        EXPECT_EQ(field->cursorPosition(), 5);
        ASSERT_EQ(cards(screen.get()).size(), 1);
        // Editing in the middle keeps the caret where it was.
        QTest::keyClick(screen->windowHandle(), Qt::Key_Left);
        // From position 5 the Left key moves to 4, and Backspace takes out the letter before it,
        // the "s". That leaves "elie" with the caret at 3.
        QTest::keyClick(screen->windowHandle(), Qt::Key_Backspace);
        QApplication::processEvents();
        EXPECT_EQ(s(field->text()), "elie");
        EXPECT_EQ(field->cursorPosition(), 3);
        EXPECT_TRUE(field->hasFocus());
    }
}

TEST_F(LibraryScreenTest, EmptyLibraryHidesSearchAndShowsTheEmptyState) {
    // Nothing has been saved yet, so both the narrow and the wide layout are seen with an empty
    // store.
    for (int width : {600, 1200}) {
        auto screen = shown(width);
        EXPECT_FALSE(screen->searchField()->isVisible()) << width;
        EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("EmptyState")), nullptr);
        EXPECT_EQ(screen->findChild<QWidget*>(QStringLiteral("PianoPromo")), nullptr);
        EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("PracticePromo")), nullptr);
    }
    // The last record deleted: back to the empty state, the search field kept.
    auto screen = shown(1200);
    // The store is changed behind the screen's back: the screen gets no call of its own and has to
    // follow the store's change by itself.
    const QString key = test::run(hive().saveScan(QStringLiteral("x"), QStringLiteral("<score-partwise/>"), QStringLiteral("T")));
    QApplication::processEvents();
    EXPECT_TRUE(screen->searchField()->isVisible());
    test::run(hive().deleteScan(key));
    // The change and the rebuild it causes can take more than one round of events, so a few are
    // run before looking.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_FALSE(screen->searchField()->isVisible());
    // The layout changes while the library is empty, so the next save must bring the field back in
    // the narrow header, not in the wide one it was last seen in.
    screen->resize(600, 900);
    QApplication::processEvents();
    test::run(hive().saveScan(QStringLiteral("y"), QStringLiteral("<score-partwise/>"), QStringLiteral("U")));
    QApplication::processEvents();
    EXPECT_TRUE(screen->searchField()->isVisible());
}

TEST_F(LibraryScreenTest, ToggleStoresThePreferenceAndCrossing720SwitchesHeaders) {
    test::run(hive().saveScan(QStringLiteral("x"), QStringLiteral("<score-partwise/>"), QStringLiteral("One")));
    // 719 is the widest narrow layout; the resize to 720 further down is the first wide one.
    auto screen = shown(719);
    EXPECT_TRUE(screen->isGrid());
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("TitleHeader")), nullptr);
    screen->findChild<QToolButton*>(QStringLiteral("ListToggle"))->click();
    EXPECT_FALSE(screen->isGrid());
    // The choice is stored at the click, as a real boolean, and not when the screen closes.
    EXPECT_EQ(hive().getPrefValue(QStringLiteral("library_view_grid")), QVariant(false));
    screen->resize(720, 900);
    QApplication::processEvents();
    EXPECT_NE(screen->findChild<QWidget*>(QStringLiteral("DesktopHeader")), nullptr);
    auto again = shown(900);
    EXPECT_FALSE(again->isGrid());  // read back from the preference
}

TEST_F(LibraryScreenTest, RenameAndDeleteFailuresShowARedSnackBar) {
    // Saved without a title on purpose: the dialog then has to offer a title made from the source
    // name "x", and an unchanged title can later be told by its being empty.
    test::run(hive().saveScan(QStringLiteral("x"), QStringLiteral("<score-partwise/>"), QString()));
    auto screen = shown(1000);
    LibraryActions failing = LibraryActions::defaults();
    // The co_return after the throw is never reached, but it makes the lambda a coroutine. Without
    // it the exception would leave the call itself instead of being carried by the task.
    failing.renameScan = [](QString, QString) -> Task<> { throw AppError(QStringLiteral("disk full")); co_return; };
    failing.deleteScan = [](QString) -> Task<> { throw AppError(QStringLiteral("disk full")); co_return; };
    screen->setActions(failing);
    const QVariantMap record = cards(screen.get()).first()->record();

    screen->showRenameDialog(record);
    QWidget* dialog = visibleNamed(QStringLiteral("RenameDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("RenameField"));
    EXPECT_EQ(s(field->text()), s(QStringLiteral("Score X")));  // the fallback title is offered
    field->setText(QStringLiteral("  New name "));
    dialog->findChild<QPushButton*>(QStringLiteral("Save"))->click();
    // The action runs as a task, so its failure may show up only after more events have run.
    ASSERT_TRUE(test::waitUntil([&] { return !snack(screen.get()).isEmpty(); }));
    EXPECT_EQ(s(snack(screen.get())), "Could not rename score. Please try again.");

    screen->confirmDelete(record.value("id").toString());
    dialog = visibleNamed(QStringLiteral("DeleteDialog"));
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QPushButton*>(QStringLiteral("Delete"))->click();
    // The rename message may still be up, so waiting for any text could end at once with the old
    // one. The word "delete" tells the new message apart.
    ASSERT_TRUE(test::waitUntil([&] { return snack(screen.get()).contains(QStringLiteral("delete")); }));
    EXPECT_EQ(s(snack(screen.get())), "Could not delete score. Please try again.");
    EXPECT_EQ(hive().getAllScans().size(), 1);

    // With the real store, a blank name changes nothing and a delete removes.
    screen->setActions(LibraryActions::defaults());
    // The record copied earlier still serves, because the failed rename and delete left the stored
    // one as it was.
    screen->showRenameDialog(record);
    dialog = visibleNamed(QStringLiteral("RenameDialog"));
    dialog->findChild<QLineEdit*>(QStringLiteral("RenameField"))->setText(QStringLiteral("   "));
    dialog->findChild<QPushButton*>(QStringLiteral("Save"))->click();
    // Still the empty title it was saved with: neither the three spaces nor the offered "Score X"
    // has been written.
    EXPECT_EQ(s(hive().getAllScans().first().value("title").toString()), "");
    screen->confirmDelete(record.value("id").toString());
    visibleNamed(QStringLiteral("DeleteDialog"))->findChild<QPushButton*>(QStringLiteral("Delete"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return hive().getAllScans().isEmpty(); }));
}

// Once a score is deleted nothing keeps its MusicXML: the cards' readers
// drop what they kept of it.
TEST_F(LibraryScreenTest, ADeletedScoresTextIsReleased) {
    // Made at run time: the listing may hand back the very text it was given,
    // and a literal's is never released.
    test::run(hive().saveScan(
        QStringLiteral("x"),
        QString::fromLatin1("<score-partwise><creator>Gone</creator></score-partwise>"),
        QStringLiteral("Song")));
    auto screen = shown(1000);
    QString id, xml;
    {
        // This block ends the life of the copied record before the delete. Were the map still
        // alive, it would share the text and the last check could not pass.
        ASSERT_EQ(cards(screen.get()).size(), 1);
        const QVariantMap record = cards(screen.get()).first()->record();
        id = record.value("id").toString();
        xml = record.value("musicXml").toString();
        screen->searchField()->setText(QStringLiteral("gone"));  // the search reads it
        ASSERT_EQ(cards(screen.get()).size(), 1);
    }
    screen->confirmDelete(id);
    visibleNamed(QStringLiteral("DeleteDialog"))
        ->findChild<QPushButton*>(QStringLiteral("Delete"))
        ->click();
    ASSERT_TRUE(test::waitUntil([&] { return hive().getAllScans().isEmpty(); }));
    EXPECT_TRUE(test::waitUntil([&] {
        // Widgets given to deleteLater() keep their records until their deferred delete is
        // delivered, which processEvents() does not do by itself. Sending these events here lets
        // the old cards go.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // QString shares its data between copies, so being detached means that this variable is
        // the last holder of the text.
        return xml.isDetached();
    }));
}

TEST_F(LibraryScreenTest, ImportRunsOneAtATimeAndShowsTheImportMessage) {
    auto screen = shown(1000);
    LibraryActions actions = LibraryActions::defaults();
    int picks = 0;
    bool release = false;
    // Counts the call, then waits in 5 ms steps until the test sets release, and fails only after
    // that. This keeps the first import open for as long as the test needs.
    actions.pickAndImport = [&]() -> Task<std::optional<QString>> {
        ++picks;
        while (!release) co_await delay(5);
        throw ImportException(QStringLiteral("Unsupported file type \".mid\". Please select a .musicxml, .xml, or .mxl file."));
    };
    screen->setActions(actions);
    fireAndForget(screen->importFile(), "test");
    // Called while the first import is still waiting; it must come back without opening a second
    // picker, so picks stays at 1.
    fireAndForget(screen->importFile(), "test");
    EXPECT_TRUE(screen->isImporting());
    EXPECT_EQ(picks, 1);
    release = true;
    ASSERT_TRUE(test::waitUntil([&] { return !screen->isImporting(); }));
    // An ImportException's own text reaches the user word for word, unlike the fixed messages for
    // a failed rename or delete.
    EXPECT_EQ(s(snack(screen.get())), "Unsupported file type \".mid\". Please select a .musicxml, .xml, or .mxl file.");
}

TEST_F(LibraryScreenTest, ExportFailureKeepsTheSheetAndFreesTheTile) {
    test::run(hive().saveScan(QStringLiteral("x"), QStringLiteral("<score-partwise/>"), QStringLiteral("T")));
    auto screen = shown(1000);
    int calls = 0;
    // Fails for PDF and succeeds for other formats, so one open sheet can show both outcomes.
    LibraryHooks::instance().exportRecord = [&](QVariantMap, ExportFormat f, ExportExtras) -> Task<bool> {
        ++calls;
        if (f == ExportFormat::pdf) throw ExportException(QStringLiteral("No pages to print."));
        co_return true;
    };
    screen->showExportSheet(cards(screen.get()).first()->record());
    QWidget* sheet = visibleNamed(QStringLiteral("ExportSheet"));
    ASSERT_NE(sheet, nullptr);
    sheet->findChild<QPushButton*>(QStringLiteral("PDF"))->click();
    ASSERT_TRUE(test::waitUntil([&] { return !snack(screen.get()).isEmpty(); }));
    EXPECT_EQ(s(snack(screen.get())), "No pages to print.");
    // After a failure the user can try again at once: the sheet stays open and the PDF tile takes
    // clicks.
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->findChild<QPushButton*>(QStringLiteral("PDF"))->isEnabled());
    sheet->findChild<QPushButton*>(QStringLiteral("MusicXML"))->click();
    // The PDF error may still be on show, so the wait is for the exact success text.
    ASSERT_TRUE(test::waitUntil([&] { return snack(screen.get()) == QStringLiteral("MusicXML exported successfully."); }));
    EXPECT_EQ(calls, 2);
    // The hook refers to the local counter, so it must not outlive this test.
    LibraryHooks::instance().exportRecord = {};
}

// Choosing a format takes the user a moment: the score is engraved for the
// picture exports meanwhile, and that engraving goes with the sheet.
TEST_F(LibraryScreenTest, TheExportSheetHoldsTheRecordsEngravingWhileItIsOpen) {
    const QString xml = QStringLiteral("<score-partwise><part id=\"P1\"/></score-partwise>");
    test::run(hive().saveScan(QStringLiteral("x"), xml, QStringLiteral("T")));
    auto screen = shown(1000);
    QStringList held;
    // A weak pointer watches the page without keeping it alive, so it expires exactly when the
    // last real owner lets go.
    std::weak_ptr<void> hold;
    LibraryHooks::instance().holdExportPage = [&](const QString& text) {
        held << text;
        auto page = std::make_shared<int>(0);
        hold = page;
        // Once this returns, the result is the sole owner of the page; whoever receives it decides
        // how long it lives.
        return std::shared_ptr<void>(page);
    };
    screen->showExportSheet(cards(screen.get()).first()->record());
    QWidget* sheet = visibleNamed(QStringLiteral("ExportSheet"));
    ASSERT_NE(sheet, nullptr);
    // Asked for once, with the record's own MusicXML, before any format has been chosen.
    EXPECT_EQ(held, QStringList{xml});
    EXPECT_FALSE(hold.expired());
    sheet->close();
    ASSERT_TRUE(test::waitUntil([&] { return hold.expired(); }));
    EXPECT_EQ(held.size(), 1);
    LibraryHooks::instance().holdExportPage = {};
}

// The file card names only what the import takes: MusicXML and MXL.
TEST_F(LibraryScreenTest, TheImportAFileCardNamesWhatImportAccepts) {
    ImportHubScreen hub;
    hub.resize(900, 800);
    hub.show();
    QWidget* card = nullptr;
    // The cards share one object name, so the wanted one is told apart by its "choice" property.
    for (QWidget* w : hub.findChildren<QWidget*>(QStringLiteral("HubCard")))
        if (w->property("choice").toString() == "Import a file") card = w;
    ASSERT_TRUE(card);
    QStringList texts;
    for (QLabel* l : card->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(
        texts.contains("Open an existing MusicXML or MXL file directly as an editable score."))
        << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("MusicXML · MXL")) << texts.join(" | ").toStdString();
    for (const QString& t : texts) {
        EXPECT_FALSE(t.contains("MIDI")) << t.toStdString();
        EXPECT_FALSE(t.contains("PDF")) << t.toStdString();
    }
    // Both names come with the same bytes, so the refusals cover the two formats that the card
    // must not mention.
    for (const char* refused : {"song.mid", "score.pdf"})
        EXPECT_ANY_THROW(ImportService::musicXmlFromBytes(QByteArray("MThd"), refused)) << refused;
}

TEST_F(LibraryScreenTest, ImportHubStacksBelow620AndImportsOnce) {
    ImportHubScreen hub;
    // The switch is at 620 px of content, and 40 px of the window's width are not content: 660
    // gives 620 and lies side by side, 659 gives 619 and stacks.
    hub.resize(620 + 40, 800);
    hub.show();
    QApplication::processEvents();
    EXPECT_TRUE(hub.isSideBySide());
    hub.resize(619 + 40, 800);
    QApplication::processEvents();
    EXPECT_FALSE(hub.isSideBySide());

    int picks = 0;
    bool release = false;
    hub.setPickAndImport([&]() -> Task<std::optional<QString>> {
        ++picks;
        while (!release) co_await delay(5);
        co_return QStringLiteral("key");
    });
    fireAndForget(hub.handleFileImport(), "test");
    fireAndForget(hub.handleFileImport(), "test");
    // The second call found the first still waiting in its picker and returned without picking.
    EXPECT_EQ(picks, 1);
    release = true;
    ASSERT_TRUE(test::waitUntil([&] { return !hub.isImporting(); }));
    EXPECT_EQ(s(AppRouter::instance().currentRoute()), "/library");
    // Success is told in a snack bar in the hub's own window.
    EXPECT_EQ(s(snack(&hub)), "Score imported successfully!");
}

}  // namespace
}  // namespace md
