// The library's export sheet through the real exporter, with a save dialog
// that answers by itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include "features/library/data/export_service.h"
#include "features/library/data/library_hooks.h"
#include "features/library/screens/library_screen.h"
#include "features/library/widgets/record_card.h"
#include "library_fixture.h"

namespace md {
namespace {

// Stands in for the save dialog: it answers at once with a path set by the test and keeps the file
// names it was offered.
class AnsweringDialog : public SaveDialog {
public:
    // Left empty it means that the user dismissed the dialog, which is the state a test starts
    // with.
    std::optional<QString> answer;
    QStringList names;
    Task<std::optional<QString>> chooseSavePath(QString, QString name) override {
        names << name;
        co_return answer;
    }
};

// Searches from the window down, so any widget of the screen will do as a start. Without a message
// the result is an empty string, which lets tests wait for one to appear.
QString exportSnack(QWidget* w) {
    auto* l = w->window()->findChild<QLabel*>(QStringLiteral("SnackBar"));
    return l ? l->text() : QString();
}

// Visibility is checked because a closed sheet can remain among the top-level widgets until it is
// deleted.
QWidget* exportSheet() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("ExportSheet") && w->isVisible()) return w;
    return nullptr;
}

// The title contains a space on purpose, to show how the offered file name is made from it.
const char kExportedScore[] =
    "<score-partwise><work><work-title>Two Notes</work-title></work>"
    "<part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
    "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
    "<note><pitch><step>G</step><octave>4</octave></pitch><duration>1</duration></note>"
    "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration></note>"
    "</measure></part></score-partwise>";

// Joins the real exporter to the answering dialog and stores one record, so a test only sets the
// answer and presses a tile.
class LibraryExport : public test::LibraryStoreTest {
protected:
    std::shared_ptr<AnsweringDialog> dialog = std::make_shared<AnsweringDialog>();
    // Separate from the store's own folder, so anything found in it was written by an export.
    QTemporaryDir out;
    // The base class opens the store first, as saveScan needs it. The record is there before a
    // test builds its LibraryScreen.
    void SetUp() override {
        LibraryStoreTest::SetUp();
        installLibraryExport(dialog);
        test::run(hive().saveScan(QStringLiteral("origin"), QString::fromUtf8(kExportedScore),
                                  QStringLiteral("Two Notes")));
    }
    // Dialogs are closed while the store is still open. The hook sits in a singleton and would
    // otherwise carry this test's exporter into the next one.
    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("QDialog")) w->close();
        LibraryHooks::instance().exportRecord = {};
        LibraryStoreTest::TearDown();
    }
    // Opens the sheet for the one record and presses the tile.
    void press(LibraryScreen& screen, const QString& tile) {
        // Pending events are handled first so that the cards are built: first() must not be called
        // on an empty list.
        QApplication::processEvents();
        screen.showExportSheet(screen.shownCards().first()->record());
        QWidget* sheet = exportSheet();
        ASSERT_NE(sheet, nullptr);
        sheet->findChild<QPushButton*>(tile)->click();
    }
};

TEST_F(LibraryExport, AWrittenWavIsReportedAndReadableByFfprobe) {
    LibraryScreen screen;
    screen.resize(1000, 900);
    screen.show();
    dialog->answer = out.filePath("chosen.wav");
    press(screen, QStringLiteral("Audio (WAV)"));
    // The export runs on after the click; its message is the sign that it has ended.
    ASSERT_TRUE(test::waitUntil([&] { return !exportSnack(&screen).isEmpty(); }, 30000));
    EXPECT_EQ(exportSnack(&screen), QStringLiteral("Audio (WAV) exported successfully."));
    // The offered name comes from the title "Two Notes" with an underscore for the space. The file
    // itself goes to the path the dialog answered, chosen.wav.
    EXPECT_EQ(dialog->names, QStringList{"Two_Notes.wav"});
    EXPECT_EQ(exportSheet(), nullptr);

    QProcess probe;
    // Needs ffprobe on the search path; if it cannot be started, the wait below returns false and
    // the test fails there.
    probe.start("ffprobe",
                {"-v", "error", "-show_entries", "stream=codec_name,channels,sample_rate", "-of",
                 "default=noprint_wrappers=1", out.filePath("chosen.wav")});
    ASSERT_TRUE(probe.waitForFinished(20000));
    const QString info = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(info.contains("codec_name=pcm_s16le")) << info.toStdString();
    EXPECT_TRUE(info.contains("channels=1")) << info.toStdString();
    EXPECT_TRUE(info.contains("sample_rate=44100")) << info.toStdString();
}

// The answer is never set, so the dialog returns nothing. The sheet must close all the same, with
// no message and no file.
TEST_F(LibraryExport, ADismissedDialogClosesTheSheetWithoutASuccessMessage) {
    LibraryScreen screen;
    screen.resize(1000, 900);
    screen.show();
    press(screen, QStringLiteral("MIDI"));
    ASSERT_TRUE(test::waitUntil([&] { return exportSheet() == nullptr; }));
    // One more round of events gives a message posted after the closing the chance to appear
    // before its absence is checked.
    QApplication::processEvents();
    EXPECT_EQ(exportSnack(&screen), QString());
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

}  // namespace
}  // namespace md
