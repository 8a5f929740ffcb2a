/*
 * Feeds byte arrays, picked files and bundled assets to ImportService and checks what ends up in
 * the local store. Accepted scores are read back as records under the key the import returns.
 * Refused ones are compared by their exact message, followed by a check that the store is still
 * empty. ImportServiceTest gets a fresh store from LibraryStoreTest and swaps the picker or the
 * asset reader where a test needs a fixed answer. Since importing is a coroutine, tests drive it
 * to its end with test::run, except the one that watches it being suspended.
 */
#include "features/library/data/import_service.h"

#include <sys/stat.h>

#include <memory>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include "features/library/data/score_metadata.h"
#include "library_fixture.h"
#include "shared/utils/asset_bundle.h"
#include "shared/utils/strict_utf8.h"
#include "support/mxl_fixture.h"

namespace md {
namespace {
using test::s;

// Passing an empty function to either hook brings back the real picker or asset reader, which the
// FIFO and seeding tests rely on.
class ImportServiceTest : public test::LibraryStoreTest {
protected:
    // The hooks are set on the class rather than on an object, so a replacement left in place
    // would answer for the next test too. They are cleared before the base class closes the store.
    void TearDown() override {
        ImportService::setAssetReaderForTesting({});
        ImportService::setPickerForTesting({});
        LibraryStoreTest::TearDown();
    }
    // Runs one import and turns its outcome into text that can be compared. Only ImportException
    // is caught: another exception, such as the decoder's, goes through to the test. A file that
    // is taken by mistake gives "<imported>", which equals none of the expected messages, so the
    // comparison fails and shows what happened.
    QString importMessage(const QByteArray& bytes, const QString& name) {
        try {
            test::run(ImportService::importFromBytes(bytes, name, QStringLiteral("file")));
        } catch (const ImportException& e) {
            return e.message();
        }
        return QStringLiteral("<imported>");
    }
};

TEST_F(ImportServiceTest, EveryPublicTestFileImportsToARecord) {
    const QDir dir(test::publicTestDataPath(QStringLiteral("musicxml")));
    const QStringList files = dir.entryList({QStringLiteral("*.xml"), QStringLiteral("*.mxl")}, QDir::Files);
    // An empty or missing folder would let the loop below pass without importing anything.
    ASSERT_GE(files.size(), 20);
    for (const QString& name : files) {
        const QString key = test::run(ImportService::importFromBytes(test::readFile(dir.filePath(name)), name,
                                                                    QStringLiteral("file")));
        // Reading by the returned key proves that the key belongs to a stored record.
        const QVariantMap record = hive().rawScan(key).toMap();
        EXPECT_TRUE(record.value(QStringLiteral("imageHash")).toString().startsWith(QStringLiteral("import_"))) << s(name);
        EXPECT_TRUE(record.value(QStringLiteral("musicXml")).toString().contains(QStringLiteral("<score-"))) << s(name);
    }
    // Equal counts mean that no file replaced the record of another.
    EXPECT_EQ(hive().getAllScans().size(), files.size());
}

TEST_F(ImportServiceTest, RejectedFilesFailWithTheirMessagesAndStoreNothing) {
    const QByteArray score = test::minimalScore();
    struct Case {
        QByteArray bytes;
        const char* name;
        const char* message;
    };
    // The kind is judged by the name before the content, so even a good score is refused under a
    // wrong name. The message quotes the extension in lower case: "song.MID" gives ".mid". A name
    // without a dot counts as extension as a whole, so "README" gives ".readme". The last case
    // shows that "Song.MXL" is opened as an archive, as it gets as far as looking for the
    // container entry.
    const Case cases[] = {
        {score, "README", "Unsupported file type \".readme\". Please select a .musicxml, .xml, or .mxl file."},
        {score, "song.MID", "Unsupported file type \".mid\". Please select a .musicxml, .xml, or .mxl file."},
        {score, "song.pdf", "Unsupported file type \".pdf\". Please select a .musicxml, .xml, or .mxl file."},
        {"<html><body>no score</body></html>", "page.xml",
         "File does not appear to be valid MusicXML. Make sure it was exported from notation software."},
        {score, "plain.mxl", "Could not open .mxl file — it may be corrupted."},
        {test::makeZip({{"score.xml", score}}), "Song.MXL", "Invalid .mxl: missing META-INF/container.xml."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s(importMessage(c.bytes, QString::fromUtf8(c.name))), std::string(c.message)) << c.name;
    // One check after the loop is enough, since a record left by any of the cases would still be
    // there.
    EXPECT_TRUE(hive().getAllScans().isEmpty());
}

TEST_F(ImportServiceTest, StoresOnlyWellFormedScoreDocuments) {
    const QByteArray score = test::minimalScore();
    // These contain or resemble a score root, or stop before one, so searching the text for the
    // tag would not be enough to judge them. The NUL bytes are added as QByteArray(1, '\0')
    // because a plain C string would end at the NUL and add nothing.
    const std::pair<const char*, QByteArray> refused[] = {
        {"the root tag alone", "<score-partwise"},
        {"truncated", score.left(score.size() / 2)},
        {"a NUL byte inside",
         QByteArray(score).insert(score.indexOf("<part "), QByteArray(1, '\0'))},
        {"a NUL byte after the end", score + QByteArray(1, '\0')},
        {"the root tag only in a comment", "<!-- <score-timewise --><x/>"},
        {"another root", "<opus><score-partwise/></opus>"},
        {"two roots", "<score-partwise/><score-partwise/>"},
        {"mismatched tags", "<score-partwise><part></measure></score-partwise>"},
        {"an undeclared entity", "<score-partwise>&nbsp;</score-partwise>"},
        {"no element at all", "<?xml version=\"1.0\"?>"},
        {"packed and truncated",
         test::makeZip({{"META-INF/container.xml", test::container(test::rootfile("s.xml"))},
                        {"s.xml", score.left(40)}})},
    };
    for (const auto& [name, bytes] : refused) {
        // The name picks the reader, so the packed case has to be called .mxl. Its archive and
        // container are in order and only the score inside is cut, to 40 bytes, which is why it
        // gets the XML message and not one about the archive.
        const QString file = QString::fromUtf8(name).startsWith(QStringLiteral("packed"))
                                 ? QStringLiteral("s.mxl")
                                 : QStringLiteral("s.xml");
        EXPECT_EQ(s(importMessage(bytes, file)),
                  "File does not appear to be valid MusicXML. Make sure it was exported from "
                  "notation software.")
            << name;
    }
    EXPECT_TRUE(hive().getAllScans().isEmpty());
    // Either root form is taken, with a document type naming an outside DTD
    // whose entities cannot be checked here.
    const QByteArray withDoctype =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 4.0 Partwise//EN\" "
        "\"http://www.musicxml.org/dtds/partwise.dtd\">\n"
        "<score-partwise version=\"4.0\"><work><work-title>Caf&eacute;</work-title></work>"
        "</score-partwise>";
    // The entity eacute is declared nowhere in the text, just as nbsp above. The difference is the
    // document type: it names an outside DTD that could declare the entity, so here the import
    // goes through.
    test::run(ImportService::importFromBytes(withDoctype, QStringLiteral("a.xml"),
                                             QStringLiteral("file")));
    // An empty root is enough: neither parts nor measures are required for a record.
    test::run(ImportService::importFromBytes("<score-timewise/>", QStringLiteral("b.xml"),
                                             QStringLiteral("file")));
    EXPECT_EQ(hive().getAllScans().size(), 2);
}

TEST_F(ImportServiceTest, NonUtf8TextFailsWithTheDecoderError) {
    // 0xE9 is an accented e in Latin-1. In UTF-8 it opens a three-byte sequence, so it is valid
    // only with two continuation bytes after it.
    QByteArray latin1 = test::minimalScore("Etude en r\xE9");
    // The decoder's error reaches the caller under its own type, so importMessage, which catches
    // ImportException, is no use here.
    EXPECT_THROW(test::run(ImportService::importFromBytes(latin1, QStringLiteral("a.musicxml"), QStringLiteral("file"))),
                 Utf8DecodeError);
    // A zipped file named .xml is read as text, never unpacked: it is no text.
    EXPECT_EQ(s(importMessage(test::makeZip({{"score.xml", test::minimalScore()}}),
                              QStringLiteral("zipped.xml"))),
              "This is not a MusicXML file: it holds binary data, not text.");
    EXPECT_TRUE(hive().getAllScans().isEmpty());
}

// Files that could never be shown, refused with a sentence that says what
// they are rather than how the reader failed.
TEST_F(ImportServiceTest, BinaryFilesAndOwnEntitiesAreRefusedForWhatTheyAre) {
    // The length is given because the bytes contain NULs: 8 of signature, 4 of length and 4 of
    // "IHDR" make 16. Without it the array would end at the first NUL.
    QByteArray binary("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    // 37 is odd, so i * 37 modulo 256 takes each byte value once in the first 256 rounds; i = 7
    // gives 259, which is stored as 3. The 300 rounds therefore cover all byte values.
    for (int i = 0; i < 300; ++i) binary.append(char(i * 37));
    const QByteArray entityTitle =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE score-partwise [<!ENTITY t \"Ballade\">]>\n"
        "<score-partwise><work><work-title>&t;</work-title></work></score-partwise>";
    // Each b stands for six a's of ten letters, 60 characters, and the title holds three of them,
    // 180 in all. The single harmless word in entityTitle gets the same message, so the
    // declaration itself decides and not how far the text grows.
    const QByteArray laughs =
        "<!DOCTYPE score-partwise [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
        "<score-partwise><work><work-title>&b;&b;&b;</work-title></work></score-partwise>";
    const struct {
        const char* what;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"a picture named .musicxml", binary,
         "This is not a MusicXML file: it holds binary data, not text."},
        {"a title made of an entity", entityTitle,
         "This file declares XML entities of its own, which MusicXML files never need; it was not "
         "imported."},
        {"entities that expand", laughs,
         "This file declares XML entities of its own, which MusicXML files never need; it was not "
         "imported."},
    };
    // The name is .musicxml in all three cases, so the content alone leads to the different
    // messages.
    for (const auto& c : cases)
        EXPECT_EQ(s(importMessage(c.bytes, QStringLiteral("s.musicxml"))), c.message) << c.what;
    EXPECT_TRUE(hive().getAllScans().isEmpty());
}

// The import hands the event loop back while it reads, and fills the
// library's facts from the same pass.
TEST_F(ImportServiceTest, ReadsOffTheUiThreadAndFillsTheLibraryFactsFromOnePass) {
    const QByteArray score =
        "<score-partwise><work><work-title>One Pass</work-title></work><part id=\"P1\">"
        "<measure number=\"1\"><attributes><key><fifths>2</fifths></key></attributes>"
        "<sound tempo=\"88\"/></measure><measure number=\"2\"/></part></score-partwise>";
    bool done = false;
    QString key;
    // The captures live in the lambda object, not in the coroutine's frame. It is therefore kept
    // in a named variable that is still there when the coroutine resumes and writes key and done.
    auto importing = [&]() -> Task<> {
        auto task = ImportService::importFromBytes(score, QStringLiteral("a.musicxml"),
                                                   QStringLiteral("file"));
        key = co_await std::move(task);
        done = true;
    };
    // Called without test::run, so control comes back here at the first suspension. Nothing awaits
    // the task; waitUntil below lets the event loop finish it.
    auto running = importing();
    // Had the import done all its work on this call, done would already be true.
    EXPECT_FALSE(done);
    ASSERT_TRUE(test::waitUntil([&] { return done; }, 30000));
    const QVariantMap record = hive().rawScan(key).toMap();
    EXPECT_EQ(s(record.value(QStringLiteral("title")).toString()), "One Pass");
    const QString xml = record.value(QStringLiteral("musicXml")).toString();
    // Taken after the import and before the three questions. If the count is the same afterwards,
    // key, tempo and number of measures were answered without parsing the text again.
    const int parses = ScoreMetadata::parseCount();
    // Two fifths mean two sharps; with no mode in the file the key is read as major, hence D
    // Major.
    EXPECT_EQ(s(ScoreMetadata::parseKey(xml)), "D Major");
    EXPECT_EQ(ScoreMetadata::parseTempo(xml), 88);
    EXPECT_EQ(ScoreMetadata::measureCount(xml), 2);
    EXPECT_EQ(ScoreMetadata::parseCount(), parses);
}

// Three imports, one for each title rule: the work title is used, no title elements leave the
// title empty, and a blank work title gives way to the movement title.
TEST_F(ImportServiceTest, NameDecidesKindAndTitleRulesApply) {
    // Upper-case .MXL is unpacked.
    const QByteArray mxl = test::makeZip({{"META-INF/container.xml", test::container(test::rootfile("s.xml"))},
                                          {"s.xml", test::minimalScore("Packed")}});
    const QString k1 = test::run(ImportService::importFromBytes(mxl, QStringLiteral("Song.MXL"), QStringLiteral("file")));
    // The bare name "xml" is taken as its own extension, by the same rule that refuses "README".
    // It also does not become the title, which is checked to be empty below.
    const QString k2 = test::run(ImportService::importFromBytes(
        "<!-- a comment --><score-timewise/>", QStringLiteral("xml"), QStringLiteral("drag_drop")));
    // The work title is a single space. It has to count as missing, or "Prelude" would never be
    // reached.
    const QString k3 = test::run(ImportService::importFromBytes(
        "<score-partwise><work><work-title> </work-title></work><movement-title>Prelude</movement-title></score-partwise>",
        QStringLiteral("p.musicxml"), QStringLiteral("share")));
    EXPECT_EQ(s(hive().rawScan(k1).toMap().value(QStringLiteral("title")).toString()), "Packed");
    EXPECT_EQ(s(hive().rawScan(k2).toMap().value(QStringLiteral("title")).toString()), "");
    EXPECT_EQ(s(hive().rawScan(k3).toMap().value(QStringLiteral("title")).toString()), "Prelude");
}

// Neither equal bytes nor an equal name makes the second import reuse or overwrite the first
// record.
TEST_F(ImportServiceTest, ImportingTwiceMakesTwoRecordsWithTheirOwnOriginIds) {
    const QByteArray score = test::minimalScore();
    const QString a = test::run(ImportService::importFromBytes(score, QStringLiteral("a.xml"), QStringLiteral("file")));
    const QString b = test::run(ImportService::importFromBytes(score, QStringLiteral("a.xml"), QStringLiteral("file")));
    EXPECT_NE(a, b);
    // The field differs for identical bytes, so it works as an id of the single import and cannot
    // be a plain hash of the content.
    EXPECT_NE(hive().rawScan(a).toMap().value(QStringLiteral("imageHash")),
              hive().rawScan(b).toMap().value(QStringLiteral("imageHash")));
}

TEST_F(ImportServiceTest, PickAndImportPassesCancelAndFailuresThrough) {
    // An empty optional is how a picker reports that the user cancelled; it has to come back as an
    // empty result, not as an exception.
    ImportService::setPickerForTesting([]() -> Task<std::optional<PickedFile>> { co_return std::nullopt; });
    EXPECT_FALSE(test::run(ImportService::pickAndImport()).has_value());
    // A file was picked this time, so the refusal of its .txt name must reach the caller and not
    // look like a cancel.
    ImportService::setPickerForTesting([]() -> Task<std::optional<PickedFile>> {
        co_return PickedFile{QStringLiteral("notes.txt"), QByteArray("x")};
    });
    EXPECT_THROW(test::run(ImportService::pickAndImport()), ImportException);
    ImportService::setPickerForTesting([]() -> Task<std::optional<PickedFile>> {
        co_return PickedFile{QStringLiteral("s.musicxml"), test::minimalScore()};
    });
    EXPECT_TRUE(test::run(ImportService::pickAndImport()).has_value());
}

// Picks `path` in the real file dialog as soon as it is shown.
void pickInTheDialog(const QString& path) {
    // The timer has no parent and outlives this function, so it has to delete itself once the
    // dialog is answered. Its ticks run in the event loop that pickAndImport keeps going while the
    // dialog is open.
    auto* poll = new QTimer;
    // The lambda is not mutable, so it could not change a counter captured by value; through the
    // pointer the count is kept from tick to tick.
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path, tries] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            // Only the import's own dialog: another test's may still be about.
            if (!dialog || !dialog->isVisible() ||
                dialog->windowTitle() != QStringLiteral("Open a score"))
                continue;
            // The dialog lists no FIFOs of its own accord: a user types the name.
            dialog->setDirectory(QFileInfo(path).absolutePath());
            // This is the object name of the name field in Qt's own dialog. A dialog drawn by the
            // platform has no such child, hence the null check.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QFileInfo(path).fileName());
            // The dialog resolves the name against its directory model, which a
            // busy machine may still be loading: try again on the next tick.
            // A few seconds at most, so a dialog that never takes it fails the test.
            if (dialog->selectedFiles().value(0) != path && ++*tries < 250) return;
            // Like a double click on the file: no check of the dialog's own.
            QMetaObject::invokeMethod(dialog, "done", Q_ARG(int, QDialog::Accepted));
            // Deleted later because this code runs inside the timer's own signal.
            poll->deleteLater();
            return;
        }
    });
    // Only ticks on which the visible dialog has not taken the name are counted: 250 of them at 20
    // ms come to about five seconds.
    poll->start(20);
}

// Opening a FIFO for reading normally blocks until someone writes to it. Nobody does here, so the
// file type has to be checked before the file is opened, or the import would hang.
TEST_F(ImportServiceTest, APickedFifoIsRefusedAtOnceAndNothingIsStored) {
    const QString fifo = dir_.filePath(QStringLiteral("pipe.musicxml"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // This must come before pickAndImport, because test::run does not return until the dialog has
    // been answered.
    pickInTheDialog(fifo);
    try {
        // Returning at all is a failure, whether with a key or with an empty result; only the
        // exception is right.
        test::run(ImportService::pickAndImport());
        ADD_FAILURE() << "the dialog gave nothing or the FIFO was imported";
    } catch (const ImportException& e) {
        EXPECT_EQ(s(e.message()), s(QStringLiteral("Not a regular file: ") + fifo));
    }
    EXPECT_TRUE(hive().getAllScans().isEmpty());
}

TEST_F(ImportServiceTest, SeedsTheFourDefaultScoresOnceInOrder) {
    test::run(ImportService::seedDefaultScores());
    // Looks the four records up by their origin ids, which are "default_" and the stem of the
    // asset's name. A missing one gives an empty string instead of "yes".
    auto titles = [this] {
        QMap<QString, QString> byOrigin;
        for (const QString& origin : {QStringLiteral("default_chopin-ballad-no-3-piano-solo"),
                                      QStringLiteral("default_fur-elise-beethoven"), QStringLiteral("default_gurenge"),
                                      QStringLiteral("default_the-entertainer")})
            byOrigin.insert(origin, hive().getCachedScan(origin).has_value() ? QStringLiteral("yes") : QString());
        return byOrigin;
    };
    for (const auto& v : titles()) EXPECT_EQ(s(v), "yes");
    QStringList seededTitles;
    for (const QVariantMap& r : hive().getAllScans()) seededTitles.append(r.value(QStringLiteral("title")).toString());
    EXPECT_TRUE(seededTitles.contains(QStringLiteral("Happy Birthday (Jazz)")));  // the title rule of gurenge
    EXPECT_TRUE(seededTitles.contains(QStringLiteral("The Entertainer")));
    // The fallback is false, so true can only come from a stored preference.
    EXPECT_EQ(hive().getPrefOr<bool>(QStringLiteral("has_seeded_default_scores_v2"), false), true);
    // The second call must find the preference set and add nothing.
    test::run(ImportService::seedDefaultScores());
    EXPECT_EQ(hive().getAllScans().size(), 4);
}

TEST_F(ImportServiceTest, ReseedsAMissingScoreOnlyUntilThePreferenceIsSet) {
    // The third asset fails: two records stay, the preference stays unset.
    int reads = 0;
    // Spoils one asset and hands the others to the real loader, so the failure comes in the middle
    // of the seeding.
    ImportService::setAssetReaderForTesting([&reads](const QString& path) -> QByteArray {
        ++reads;
        if (path.endsWith(QStringLiteral("gurenge.mxl"))) return QByteArray("broken");
        return loadAssetBytes(path);
    });
    test::LogCapture log;
    // The call returns normally although an asset fails: seeding catches the error and logs it,
    // which is why the log is captured beforehand.
    test::run(ImportService::seedDefaultScores());
    EXPECT_TRUE(log.contains(QStringLiteral("Error seeding default scores: Could not open .mxl file")));
    // Two and not three: the failure also ends the run, so the fourth score, whose asset is fine,
    // is not stored either.
    EXPECT_EQ(hive().getAllScans().size(), 2);
    // An invalid value means the preference was never written, which is stricter than reading it
    // as false.
    EXPECT_FALSE(hive().getPrefValue(QStringLiteral("has_seeded_default_scores_v2")).isValid());

    // A seeded record deleted before the preference is set comes back.
    const QString firstKey = hive().getAllScans().last().value(QStringLiteral("id")).toString();
    test::run(hive().deleteScan(firstKey));
    ImportService::setAssetReaderForTesting({});
    reads = 0;
    test::run(ImportService::seedDefaultScores());
    // One record was left, so the second run added three: the deleted one and the two never
    // stored. A total of four also shows that the remaining one was not doubled.
    EXPECT_EQ(hive().getAllScans().size(), 4);

    // After the preference is set, deleted default scores never come back.
    for (const QVariantMap& r : hive().getAllScans()) test::run(hive().deleteScan(r.value(QStringLiteral("id")).toString()));
    test::run(ImportService::seedDefaultScores());
    EXPECT_TRUE(hive().getAllScans().isEmpty());
}

// These work on strings alone, so the test needs no store and no fixture.
TEST(ImportServiceNames, StemsAndTitlesFromStems) {
    EXPECT_EQ(s(ImportService::stemOf(QStringLiteral("the-entertainer.musicxml"))), "the-entertainer");
    EXPECT_EQ(s(ImportService::titleFromStem(QStringLiteral("the-entertainer"))), "The Entertainer");
    // Each dash becomes one space and runs are not merged, so two dashes leave two spaces. The
    // letter after them is still capitalised.
    EXPECT_EQ(s(ImportService::titleFromStem(QStringLiteral("a--b"))), "A  B");
}

}  // namespace
}  // namespace md
