#include "features/library/data/export_service.h"

#include <cerrno>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include "features/library/data/export_file_writer.h"
#include "features/playback/timeline/midi_generator.h"
#include "features/playback/timeline/midi_writer.h"
#include "features/playback/wav_writer.h"
#include "shared/utils/asset_bundle.h"
#include "support/held_workers.h"
#include "support/test_support.h"

namespace md {
namespace {

// Two quarter notes, C4 and E4. The tempo of 90 differs from the fallback of 120, so an export
// that failed to read the mark would give different MIDI and audio bytes.
const QString kScore = QStringLiteral(
    "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
    "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
    "<direction><sound tempo=\"90\"/></direction>"
    "<note><pitch><step>C</step><octave>4</octave></pitch><duration>1</duration></note>"
    "<note><pitch><step>E</step><octave>4</octave></pitch><duration>1</duration></note>"
    "</measure></part></score-partwise>");
// A measure without any note element: it passes the check for empty score data and fails only
// later, where notes are needed.
const QString kRestsOnly = QStringLiteral(
    "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
    "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
    "</measure></part></score-partwise>");

// Answers at once with a preset path, or with nullopt for a dismissed dialog, and records what it
// was asked.
class FakeSaveDialog : public SaveDialog {
public:
    std::optional<QString> answer;
    QStringList titles, names;
    // Counts the calls of prepare() since the dialog was last asked.
    int prepared = 0;
    std::vector<int> preparedWhenAsked;
    Task<std::optional<QString>> chooseSavePath(QString title, QString name) override {
        titles << title;
        names << name;
        // Reads the count and sets it back to 0, so each entry belongs to one export and a second
        // prepare() in the same export would show as 2.
        preparedWhenAsked.push_back(std::exchange(prepared, 0));
        co_return answer;
    }
    void prepare() override { ++prepared; }
};

// A white page of 1200 x 1800 with a black bar across its full width in rows 100 to 199. The PDF
// test aims at the middle of that bar, row 150, so the two must change together.
QImage pageImage() {
    QImage image(1200, 1800, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 100; y < 200; ++y)
        for (int x = 0; x < 1200; ++x) image.setPixel(x, y, qRgb(0, 0, 0));
    return image;
}

QByteArray jpegOf(const QImage& image) {
    QByteArray bytes;
    QBuffer b(&bytes);
    // The image writer needs a device that is open for writing; the bytes land in the array behind
    // the buffer.
    b.open(QIODevice::WriteOnly);
    image.save(&b, "JPEG", 92);
    return bytes;
}

class ExportServiceTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::shared_ptr<FakeSaveDialog> dialog = std::make_shared<FakeSaveDialog>();
    QStringList reported;
    // Pictures drawn so far. It shows whether a failed export stopped before the renderer.
    int renders = 0;
    // Declared after the members it uses: the dialog pointer is copied during construction, and
    // the callbacks write to renders and reported through this. The empty third entry stands where
    // another test passes soundfont bytes; without it audio is made with the bundled soundfont.
    ExportService service{ExportDependencies{dialog,
                                             [this](QString) -> Task<QByteArray> {
                                                 ++renders;
                                                 co_return jpegOf(pageImage());
                                             },
                                             {},
                                             [this](const QString& f) { reported << f; }}};

    // An empty file name stands for a dismissed dialog; any other name is placed inside the
    // temporary folder. The call returns when the export has ended, and its exceptions pass
    // through.
    ExportOutcome exportTo(const QString& file, QVariantMap record, ExportFormat format,
                           std::optional<int> bpm = {}, std::optional<Instrument> instrument = {}) {
        dialog->answer = file.isEmpty() ? std::optional<QString>() : dir.filePath(file);
        return test::run(service.exportScore(std::move(record), format, bpm, instrument));
    }
    // Catches ExportException alone, so an exception of another type still fails the test. The
    // text returned when nothing is thrown makes a missing failure readable in the comparison.
    QString exceptionText(QVariantMap record, ExportFormat format) {
        dialog->answer = dir.filePath("never");
        try {
            exportTo("never", std::move(record), format);
        } catch (const ExportException& e) {
            return e.message();
        }
        return QStringLiteral("(no exception)");
    }
};

TEST(ExportRules, SafeFileNames) {
    struct Case {
        QString title, ext, name;
    };
    // Each run of other characters becomes one underscore, and underscores at the ends are
    // dropped; hyphens stay. Letters outside ASCII count as other characters, so the u with umlaut
    // turns into an underscore. If nothing is left the name is score, and 60 letters are cut to 50
    // before the suffix is added. Slashes are replaced too, so a title cannot point to another
    // folder.
    const Case cases[] = {
        {"Moonlight Sonata: 1st mvt.", "pdf", "Moonlight_Sonata_1st_mvt.pdf"},
        {"?!.,;", "mid", "score.mid"},
        {"", "wav", "score.wav"},
        {QString(60, 'a'), "jpg", QString(50, 'a') + ".jpg"},
        {"__a--b__", "musicxml", "a--b.musicxml"},
        {"F\u00fcr Elise \u2014 WoO 59", "pdf", "F_r_Elise_WoO_59.pdf"},
        {"../../etc/passwd", "pdf", "etc_passwd.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeExportFileName(c.title, c.ext), c.name) << c.title.toStdString();
}

TEST(ExportRules, ExportTempo) {
    // Takes the attributes of the sound element as raw text, so a case can give it a tempo,
    // another attribute or none; an empty argument leaves the element out.
    const auto withSound = [](const QString& sound, const QString& perMinute = {}) {
        QString xml = "<score-partwise><part><measure>";
        if (!perMinute.isEmpty())
            xml += "<direction><direction-type><metronome><per-minute>" + perMinute +
                   "</per-minute></metronome></direction-type></direction>";
        if (!sound.isEmpty()) xml += "<sound " + sound + "/>";
        return xml + "</measure></part></score-partwise>";
    };
    struct Case {
        const char* name;
        QString xml;
        int tempo;
    };
    // A positive number in the sound element wins. If its tempo is absent or zero the per-minute
    // mark is used, but a tempo that is not a number gives 120 without looking further. Finite
    // values are rounded, 72.5 to 73, and held between 10 and 1000. 1e999 overflows to infinity
    // and gives 120, not 1000.
    const Case cases[] = {
        {"empty", "", 120},
        {"not xml", "<<<", 120},
        {"sound tempo", withSound("tempo=\"96\""), 96},
        {"rounded half away from zero", withSound("tempo=\"72.5\""), 73},
        {"zero tempo falls to per-minute", withSound("tempo=\"0\"", "72.5"), 73},
        {"text tempo is 120 despite a mark", withSound("tempo=\"fast\"", "80"), 120},
        {"sound without tempo", withSound("dynamics=\"80\"", "66"), 66},
        {"per-minute only", withSound("", "60"), 60},
        {"per-minute not a number", withSound("", "fast"), 120},
        {"per-minute zero", withSound("", "0"), 120},
        {"no clamp", withSound("tempo=\"300\""), 300},
        {"a mark too slow to mean a tempo is held to 10", withSound("tempo=\"0.0001\""), 10},
        {"a mark too fast to mean a tempo is held to 1000", withSound("tempo=\"1e9\""), 1000},
        {"a per-minute too fast is held too", withSound("", "3e12"), 1000},
        {"infinite", withSound("tempo=\"1e999\""), 120},
        {"nothing", withSound(""), 120},
    };
    for (const Case& c : cases) EXPECT_EQ(exportTempo(c.xml), c.tempo) << c.name;
}

TEST_F(ExportServiceTest, WritesEachFormatUnderItsSuggestedName) {
    const QVariantMap record{{"musicXml", kScore}, {"title", "Two Notes"}};
    struct Case {
        ExportFormat format;
        const char* name;
        // The first bytes of each file type, enough to show that the right writer ran.
        const char* magic;
    };
    const Case cases[] = {
        {ExportFormat::musicXml, "Two_Notes.musicxml", "<score-partwise>"},
        {ExportFormat::midi, "Two_Notes.mid", "MThd"},
        {ExportFormat::image, "Two_Notes.jpg", "\xFF\xD8"},
        {ExportFormat::pdf, "Two_Notes.pdf", "%PDF"},
        {ExportFormat::audio, "Two_Notes.wav", "RIFF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(exportTo(c.name, record, c.format), ExportOutcome::written) << c.name;
        EXPECT_EQ(dialog->names.last(), QString::fromLatin1(c.name));
        EXPECT_EQ(dialog->titles.last(), QStringLiteral("Save Exported Score"));
        EXPECT_TRUE(test::readFile(dir.filePath(c.name)).startsWith(c.magic)) << c.name;
    }
    // One report for each written file, in the order of the exports, under the name of the format
    // and not its file suffix.
    EXPECT_EQ(reported, (QStringList{"musicXml", "midi", "image", "pdf", "audio"}));
    EXPECT_EQ(test::readFile(dir.filePath("Two_Notes.musicxml")), kScore.toUtf8());
    // A record without a title suggests score.mid, while the file goes to the path chosen in the
    // dialog; the suggestion does not bind the user.
    EXPECT_EQ(exportTo("untitled", {{"musicXml", kScore}}, ExportFormat::midi),
              ExportOutcome::written);
    EXPECT_EQ(dialog->names.last(), QStringLiteral("score.mid"));
}

TEST_F(ExportServiceTest, TheSaveDialogIsBuiltWhileThePictureIsMade) {
    // A picture that takes its time, made off the window's thread as the
    // page engraves in its own process.
    std::optional<int> preparedOnceDrawn;
    ExportService slow{ExportDependencies{dialog,
                                          [this, &preparedOnceDrawn](QString) -> Task<QByteArray> {
                                              QTimer wait;
                                              wait.setSingleShot(true);
                                              wait.start(20);
                                              // Suspends the renderer and gives control back to
                                              // the caller. A renderer that finished without
                                              // suspending would leave no time in which the dialog
                                              // could be prepared.
                                              co_await qCoro(&wait, &QTimer::timeout);
                                              // Read before the picture is returned, so a value of
                                              // 1 means prepare() ran during the wait. Preparing
                                              // only afterwards would give 0 here.
                                              preparedOnceDrawn = dialog->prepared;
                                              co_return jpegOf(pageImage());
                                          },
                                          {},
                                          [](const QString&) {}}};
    for (const ExportFormat format : {ExportFormat::pdf, ExportFormat::image}) {
        preparedOnceDrawn.reset();
        // Dismissing ends the export before a file is written, which is enough because only the
        // order of the steps is tested.
        dialog->answer = std::nullopt;
        EXPECT_EQ(test::run(slow.exportScore({{"musicXml", kScore}}, format, {}, {})),
                  ExportOutcome::dismissed);
        EXPECT_EQ(preparedOnceDrawn, 1) << "the dialog was not built while the picture was made";
        EXPECT_EQ(dialog->preparedWhenAsked.back(), 1);
    }
    // Every other format prepares it once as well.
    for (const ExportFormat format :
         {ExportFormat::musicXml, ExportFormat::midi, ExportFormat::audio}) {
        exportTo("any", {{"musicXml", kScore}}, format);
        EXPECT_EQ(dialog->preparedWhenAsked.back(), 1);
    }
}

TEST_F(ExportServiceTest, MidiUsesTheScoreTempoOrTheGivenOneAndAlwaysPiano) {
    const QVariantMap record{{"musicXml", kScore}, {"title", "t"}};
    exportTo("a.mid", record, ExportFormat::midi);
    // The violin is passed on purpose: the expected bytes are built without any instrument, so
    // equality shows that the choice does not reach the MIDI file.
    exportTo("b.mid", record, ExportFormat::midi, 150, Instrument::violin);
    EXPECT_EQ(test::readFile(dir.filePath("a.mid")),
              MidiWriter::write(MidiGenerator::parse(kScore, 90), 90));
    // The tempo goes into both parsing and writing, and the given 150 replaces the score's 90 in
    // both.
    EXPECT_EQ(test::readFile(dir.filePath("b.mid")),
              MidiWriter::write(MidiGenerator::parse(kScore, 150), 150));
}

TEST_F(ExportServiceTest, TheExpectedFailuresCarryTheirOwnTexts) {
    const QVariantMap rests{{"musicXml", kRestsOnly}};
    // A record without music and one with empty music fail alike, before the format matters.
    EXPECT_EQ(exceptionText({}, ExportFormat::musicXml), "No score data found.");
    EXPECT_EQ(exceptionText({{"musicXml", ""}}, ExportFormat::pdf), "No score data found.");
    EXPECT_EQ(exceptionText(rests, ExportFormat::midi),
              "No notes found in this score for MIDI export.");
    EXPECT_EQ(exceptionText(rests, ExportFormat::audio),
              "No notes found in this score for audio export.");
    // The PDF case above also ends before rendering, so no picture is drawn for a score without
    // data.
    EXPECT_EQ(renders, 0);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(reported.isEmpty());
}

TEST_F(ExportServiceTest, OtherFailuresBecomeTheGeneralMessageAfterALogLine) {
    test::LogCapture logs;
    // The chosen folder does not exist.
    dialog->answer = dir.filePath("missing/out.musicxml");
    try {
        test::run(service.exportScore({{"musicXml", kScore}}, ExportFormat::musicXml));
        ADD_FAILURE() << "no exception";
    } catch (const ExportException& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Export failed. Please try again."));
    }
    // The cause goes to the log because the message shown to the user no longer contains it.
    EXPECT_TRUE(logs.contains("ExportService error: "));
    EXPECT_TRUE(reported.isEmpty());

    // Two kinds of failure in one service: a renderer that throws an ExportException, whose text
    // must pass through unchanged, and soundfont bytes that cannot be read, whose error must turn
    // into the general message.
    ExportService broken{ExportDependencies{
        dialog,
        [](QString) -> Task<QByteArray> {
            throw ExportException(
                QStringLiteral("Score render timed out. The score may be too complex."));
            // Not reached, but it makes the lambda a coroutine. The exception is then stored in
            // the task and thrown where it is awaited, as from a real renderer, and not by the
            // call itself.
            co_return QByteArray();
        },
        [] { return QByteArray("not a soundfont"); }, [this](const QString& f) { reported << f; }}};
    const auto failure = [&](ExportFormat f) {
        try {
            test::run(broken.exportScore({{"musicXml", kScore}}, f));
        } catch (const ExportException& e) {
            return e.message();
        }
        return QStringLiteral("(none)");
    };
    EXPECT_EQ(failure(ExportFormat::image),
              "Score render timed out. The score may be too complex.");
    EXPECT_EQ(failure(ExportFormat::pdf), "Score render timed out. The score may be too complex.");
    EXPECT_EQ(failure(ExportFormat::audio), "Export failed. Please try again.");
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

// One note of 13 hours in a score of a few hundred bytes: refused at once,
// before any rendering, and the message says why.
TEST_F(ExportServiceTest, AnAudioExportLongerThanTheCapIsRefusedWithItsLength) {
    // 46800 quarter notes at 60 a minute sound for 46800 s, which is 13 hours. The expected audio
    // length is a minute more than the note itself.
    const QString thirteenHours = QStringLiteral(
        "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
        "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
        "<direction><sound tempo=\"60\"/></direction>"
        "<note><pitch><step>C</step><octave>4</octave></pitch><duration>46800</duration></note>"
        "</measure></part></score-partwise>");
    // Keeps the input small, so the refusal must come from the playing time and not from the size
    // of the text.
    ASSERT_LT(thirteenHours.size(), 420);
    EXPECT_EQ(exceptionText({{"musicXml", thirteenHours}}, ExportFormat::audio),
              "This score plays for 13 h 01 min; an audio file can hold at most 2 hours.");
    // The refusal comes before the dialog, so the user is not asked for a file that cannot be
    // made.
    EXPECT_TRUE(dialog->names.isEmpty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    // MIDI holds it in a few bytes.
    EXPECT_EQ(exportTo("long.mid", {{"musicXml", thirteenHours}}, ExportFormat::midi),
              ExportOutcome::written);
}

// A day and more of music is refused as a MIDI file before it is written or
// a save dialog shown, and the sentence says how long it plays; a day is
// still written.
TEST_F(ExportServiceTest, AMidiExportLongerThanADayIsRefusedWithItsLength) {
    // With one division per quarter, the duration is the number of quarter notes, and the length
    // in seconds is quarters * 60 / tempo.
    const auto oneNote = [](int quarters, const char* tempo) {
        return QStringLiteral(
                   "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
                   "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
                   "<direction><sound tempo=\"%1\"/></direction>"
                   "<note><pitch><step>C</step><octave>4</octave></pitch><duration>%2</duration>"
                   "</note></measure></part></score-partwise>")
            .arg(QLatin1String(tempo))
            .arg(quarters);
    };
    struct Case {
        const char* name;
        QString xml;
        std::optional<int> bpm;
        const char* refusal;  // none: written
    };
    // 90000 quarters at 60 last 90000 s, or 25 h, and 86340 last 23 h 59 min. In the third case
    // four quarters at 0.0001 a minute would take 2.4 million seconds, about 28 days, if the mark
    // were taken as written. In the last one the score's own 120 gives 8 h 20 min, but the chosen
    // 40 gives 25 h, so the limit is applied to the chosen tempo.
    const Case cases[] = {
        {"25 hours", oneNote(90000, "60"), std::nullopt,
         "This score plays for 25 h 00 min; a MIDI file can hold at most 24 hours."},
        {"a day less a minute", oneNote(86340, "60"), std::nullopt, nullptr},
        // A mark too slow to mean a tempo no longer unfolds a short score to days.
        {"a later mark of 0.0001 per minute",
         QString(oneNote(1, "120"))
             .replace("</measure>",
                      "</measure><measure number=\"2\"><direction><sound "
                      "tempo=\"0.0001\"/></direction><note><pitch><step>D"
                      "</step><octave>4</octave></pitch><duration>4</duration>"
                      "</note></measure>"),
         std::nullopt, nullptr},
        {"a day at the slowest tempo the user can choose", oneNote(60000, "120"), 40,
         "This score plays for 25 h 00 min; a MIDI file can hold at most 24 hours."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dialog is shared by all cases; a name left by a written case would make the next
        // refusal look as if it had asked.
        dialog->names.clear();
        if (c.refusal) {
            try {
                exportTo("long.mid", {{"musicXml", c.xml}}, ExportFormat::midi, c.bpm);
                ADD_FAILURE() << "written";
            } catch (const ExportException& e) {
                EXPECT_EQ(e.message().toStdString(), c.refusal);
            }
            EXPECT_TRUE(dialog->names.isEmpty());
            EXPECT_FALSE(QFile::exists(dir.filePath("long.mid")));
        } else {
            EXPECT_EQ(exportTo("long.mid", {{"musicXml", c.xml}}, ExportFormat::midi, c.bpm),
                      ExportOutcome::written);
            // Removed so that the check for a missing file in a later refused case cannot find
            // this one.
            QFile::remove(dir.filePath("long.mid"));
        }
    }
}

TEST_F(ExportServiceTest, TheRenderedWavIsTheSynthesisersOutputAndNoTemporaryFileStays) {
    // A temporary folder of the test's own: other test programs running
    // beside it export into the shared one.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    // Asked separately because the value alone does not tell an unset variable from an empty one,
    // and each must be put back as it was.
    const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", scratch.path().toLocal8Bit());
    // Runs also when an ASSERT leaves the test early. Being declared after scratch, it restores
    // the variable before the folder is deleted.
    const auto restore = qScopeGuard([&] {
        if (hadTmp)
            qputenv("TMPDIR", tmpBefore);
        else
            qunsetenv("TMPDIR");
    });
    // Makes sure the change took effect; otherwise the check for leftovers would look into a
    // folder that nobody uses.
    ASSERT_EQ(QDir::tempPath(), QDir(scratch.path()).canonicalPath());
    ASSERT_EQ(exportTo("two.wav", {{"musicXml", kScore}}, ExportFormat::audio),
              ExportOutcome::written);
    // The same synthesis done directly, with the tempo of 90 from the score and the piano as
    // default instrument. The comparison is byte for byte, so synthesis must give the same output
    // on each run.
    const QByteArray expected =
        WavWriter::synthesize(MidiGenerator::parse(kScore, 90),
                              loadAssetBytes("assets/sf2/melodrift_gm.sf2"), 90, Instrument::piano);
    EXPECT_EQ(test::readFile(dir.filePath("two.wav")), expected);
    // Hidden entries are included, since a temporary file may have a name that starts with a dot.
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{});
    // The target folder is checked as well: a partial file left beside the finished one would
    // appear here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"two.wav"});
}

// Where the file cannot be written, the message says why and where.
TEST_F(ExportServiceTest, AReadOnlyFolderOrAFullDiskIsNamed) {
    test::LogCapture logs;
    // No one, not even root, creates files in /sys.
    dialog->answer = QStringLiteral("/sys/Two_Notes.musicxml");
    try {
        test::run(service.exportScore({{"musicXml", kScore}}, ExportFormat::musicXml));
        ADD_FAILURE() << "no exception";
    } catch (const ExportException& e) {
        EXPECT_EQ(
            e.message(),
            QStringLiteral("Could not save \"Two_Notes.musicxml\": the folder /sys is read-only."));
    }
    // The log line names the folder in which creating the file failed, next to the shorter
    // sentence for the user.
    EXPECT_TRUE(logs.contains("[ExportService] cannot create a file in the folder of /sys/"))
        << logs.joined().toStdString();
    EXPECT_TRUE(reported.isEmpty());

    // Errors that a user can act on share two sentences: a read-only file system and denied access
    // give one, a full disk and an exhausted quota the other. EIO yields an empty text, which
    // means there is no special sentence for it.
    const struct {
        int err;
        const char* message;
    } cases[] = {
        {EROFS, "Could not save \"a.wav\": the folder /media/stick is read-only."},
        {EACCES, "Could not save \"a.wav\": the folder /media/stick is read-only."},
        {ENOSPC, "Could not save \"a.wav\": the disk holding /media/stick is full."},
        {EDQUOT, "Could not save \"a.wav\": the disk holding /media/stick is full."},
        {EIO, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exportWriteMessage(c.err, "/media/stick/a.wav").toStdString(), c.message)
            << c.err;
}

TEST_F(ExportServiceTest, ADismissedDialogWritesNothingAndReportsNothing) {
    // The PDF is included because its picture is drawn even though the dialog is then dismissed.
    for (ExportFormat f : {ExportFormat::musicXml, ExportFormat::midi, ExportFormat::pdf})
        EXPECT_EQ(exportTo("", {{"musicXml", kScore}}, f), ExportOutcome::dismissed);
    dialog->answer = QString();  // an empty choice is no choice
    // Calls the service directly, since exportTo would replace the answer; here the optional holds
    // a value, but that value is an empty string.
    EXPECT_EQ(test::run(service.exportScore({{"musicXml", kScore}}, ExportFormat::midi)),
              ExportOutcome::dismissed);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(reported.isEmpty());
}

// Stores the bytes only when building has ended, so a test can watch the optional while the task
// is still under way. Both pointers must stay valid until then.
Task<> buildInto(ExportService* service, QString musicXml, ExportFormat format,
                 std::optional<QByteArray>* bytes) {
    auto building = service->buildBytes(std::move(musicXml), format, std::nullopt, std::nullopt);
    *bytes = co_await std::move(building);
}

// A whole score's picture is read back for its page on a worker: with every
// worker held the PDF waits, and the window's thread goes on.
TEST_F(ExportServiceTest, APdfIsMadeOnAWorker) {
    // Occupies the workers until release() is called, so work handed to them has to wait.
    test::HeldWorkers held;
    std::optional<QByteArray> pdf;
    auto building = buildInto(&service, kScore, ExportFormat::pdf, &pdf);
    // The condition is never true, so this simply runs the event loop for 200 ms.
    test::waitUntil([] { return false; }, 200);
    // The picture has been drawn while no PDF exists, so the wait lies in the step after
    // rendering. Had the page been built on this thread, the bytes would be there already.
    EXPECT_EQ(renders, 1);
    EXPECT_FALSE(pdf);
    // Must come before the task is run to its end, or that call would wait for workers that are
    // still held.
    held.release();
    test::run(std::move(building));
    ASSERT_TRUE(pdf);
    EXPECT_TRUE(pdf->startsWith("%PDF-"));
}

TEST(ScorePdf, OneA4PageWithTheImageInsideTwoCentimetreMargins) {
    const QByteArray pdf = buildScorePdf(jpegOf(pageImage()));
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    // Declared after the buffer it reads from, so it is destroyed first and does not outlive its
    // device.
    QPdfDocument doc;
    doc.load(&buffer);
    ASSERT_EQ(doc.status(), QPdfDocument::Status::Ready);
    ASSERT_EQ(doc.pageCount(), 1);
    const QSizeF size = doc.pagePointSize(0);
    // A4 is 210 x 297 mm, which is 595.28 x 841.89 points at 72 to the inch. Two margins of 56.69
    // points leave 481.89 x 728.50 for the image.
    EXPECT_NEAR(size.width(), 595.28, 0.01);
    EXPECT_NEAR(size.height(), 841.89, 0.01);
    // 1200 x 1800 scaled into 481.89 x 728.50: full width, centred vertically.
    const QImage page = doc.render(0, QSize(595, 842));
    EXPECT_EQ(page.pixelColor(297, 30).lightness(), 255);  // top margin
    // The image is 481.89 * 1.5 = 722.84 points high, which leaves 2.83 above it. Row 150 lies
    // another 60.24 down, so the sum is 119.76 and the pixel row 119, in the middle of the bar.
    // The page is rendered at about one pixel a point, so points serve as pixels.
    const int top = int(56.69 + (728.50 - 481.89 * 1.5) / 2 + 481.89 / 1200 * 150);
    // A limit of 60 instead of pure black leaves room for JPEG loss and for smoothing when the
    // image is scaled.
    EXPECT_LT(page.pixelColor(297, top).lightness(), 60);  // the black bar
    // Taken at the height of the bar, where an image reaching into the margin would be black;
    // elsewhere white would prove nothing.
    EXPECT_EQ(page.pixelColor(30, top).lightness(), 255);  // left margin
}

}  // namespace
}  // namespace md
