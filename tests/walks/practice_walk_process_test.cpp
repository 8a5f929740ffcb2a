// The practice road in the real program against scripts/local-server: skip
// sign-in, the practice hub, a course song, playing it on a virtual MIDI
// keyboard, the grade and the hub afterwards; the strict level's count-in
// before its capture; an academy lesson's first section.
#include <QRegularExpression>
#include <QXmlStreamReader>

#include "walk_fixture.h"

namespace md::host {
namespace {

using test::isAccent;
using test::isDark;
using test::isLight;

// Points on the 1600x1000 display, where the window manager places the window.
constexpr QPoint kSkipSignIn{1474, 84};
constexpr QPoint kPracticeHubCard{1446, 878};
constexpr QPoint kStartFirstSong{743, 486};
constexpr QPoint kStartPractice{714, 674};
constexpr QPoint kAcademy{174, 207};
constexpr QPoint kStartFirstLesson{622, 388};
constexpr QPoint kStartLesson{622, 516};
constexpr QPoint kSkipChunk{334, 924};
constexpr QPoint kPracticeAgain{1014, 605};
constexpr QPoint kTopBar{806, 78};
constexpr QPoint kDone{799, 650};
// The second song's node on the course path: grey while locked.
constexpr QPoint kSecondSongNode{806, 590};
constexpr QPoint kBack{105, 79};
// The section bar's first and second segments: green once passed.
constexpr QPoint kFirstSection{196, 809};
constexpr QPoint kSecondSection{396, 809};
constexpr QPoint kFirstAcademySection{196, 809};
// A white key of the on-screen piano, shown while it is the player's turn.
constexpr QPoint kOnScreenKey{230, 770};
// The strictest level on the session's start card.
constexpr QPoint kMaestro{799, 591};
// Where the status bar shows its instruction: the count-in's beat, large and
// in the accent, takes its place.
constexpr QRect kInstruction{150, 846, 130, 38};

// The MIDI notes of the score's first measures, in order.
QList<int> notesOfMeasures(const QString& path, int lastMeasure) {
    QList<int> notes;
    QXmlStreamReader xml(test::readFile(path));
    int measure = 0;
    QString step;
    int octave = 0, alter = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto name = xml.name();
            if (name == QLatin1String("measure"))
                measure = xml.attributes().value("number").toInt();
            else if (name == QLatin1String("pitch"))
                step.clear(), octave = 0, alter = 0;
            else if (name == QLatin1String("step"))
                step = xml.readElementText();
            else if (name == QLatin1String("octave"))
                octave = xml.readElementText().toInt();
            else if (name == QLatin1String("alter"))
                alter = xml.readElementText().toInt();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("pitch") &&
                   measure <= lastMeasure) {
            static const QString steps = QStringLiteral("C D EF G A B");
            notes << 12 * (octave + 1) + int(steps.indexOf(step)) + alter;
        }
    }
    return notes;
}

bool isPassedGreen(const QImage& image, QPoint p) {
    if (image.isNull()) return false;
    const QRgb c = image.pixel(p);
    return qGreen(c) > 150 && qRed(c) < 150 && qBlue(c) < 150;
}
bool isLessonTeal(const QImage& image, QPoint p) {
    if (image.isNull()) return false;
    const QRgb c = image.pixel(p);
    return qGreen(c) > 180 && qBlue(c) > 160 && qRed(c) < 150;
}

// The count-in's beat number: a large accent figure where the instruction stands.
bool showsCountdown(const QImage& image) {
    if (image.isNull()) return false;
    int accent = 0;
    for (int y = kInstruction.top(); y <= kInstruction.bottom(); ++y)
        for (int x = kInstruction.left(); x <= kInstruction.right(); ++x)
            accent += isAccent(image, {x, y});
    return accent >= 15;
}

// The complete view: a dark page (no light top bar) with its accent button.
bool isCompleteView(const QImage& image, QPoint) {
    return isAccent(image, kPracticeAgain) && isDark(image, kTopBar);
}

class PracticeWalk : public test::ProgramWalk {
protected:
    PracticeWalk() : ProgramWalk(QStringLiteral("practice"), true) {}
    explicit PracticeWalk(bool keysLater)
        : ProgramWalk(QStringLiteral("practice-late-keys"), true, keysLater) {}

    // From sign-in to the first course song's start card.
    void openFirstSong(test::MelodriftRun& app) {
        ASSERT_TRUE(waitForScreen(QStringLiteral("/login"), 60000)) << app.output().constData();
        click(kSkipSignIn);
        ASSERT_TRUE(waitForScreen(QStringLiteral("/library"))) << screens().join(',').toStdString();
        ASSERT_TRUE(waitForLook(kPracticeHubCard, isAccent)) << "no practice hub card";
        click(kPracticeHubCard);
        ASSERT_TRUE(waitForScreen(QStringLiteral("/practice")))
            << screens().join(',').toStdString();
        ASSERT_TRUE(waitForLook(kStartFirstSong, isLight)) << "the first song offers no start";
        click(kStartFirstSong);
        ASSERT_TRUE(waitForScreen(QStringLiteral("/training"))) << app.output().constData();
        ASSERT_TRUE(waitForLook(kStartPractice, isAccent)) << "no start button over the song";
    }

    // From sign-in to the academy's path, its first lesson ready to start.
    void openAcademy(test::MelodriftRun& app) {
        ASSERT_TRUE(waitForScreen(QStringLiteral("/login"), 60000)) << app.output().constData();
        click(kSkipSignIn);
        ASSERT_TRUE(waitForScreen(QStringLiteral("/library"))) << screens().join(',').toStdString();
        ASSERT_TRUE(waitForLook(kPracticeHubCard, isAccent)) << "the library is not shown";
        click(kAcademy);
        ASSERT_TRUE(waitForScreen(QStringLiteral("/academy"))) << screens().join(',').toStdString();
        ASSERT_TRUE(waitForLook(kStartFirstLesson, isLight)) << "the first lesson offers no start";
    }

    // The coach's demonstration of a section has begun (the `count`th one).
    // The keys stay in sight under it where the hands cannot draw.
    static bool isDemonstrating(test::MelodriftRun& app, int count) {
        return app.waitForCount(QStringLiteral("\\[TrainingSession\\] demonstration of chunk"),
                                count, 90000);
    }

    // The player's turn: the session opens its capture (after the coach's
    // greeting and the demonstration, whose lengths vary with the machine's
    // load), then the on-screen piano shows.
    void waitForTurn(test::MelodriftRun& app, int captures) {
        ASSERT_TRUE(app.waitForCount(QStringLiteral("\\[TrainingSession\\] capture open"), captures,
                                     120000))
            << "the player's turn never came; the session's last lines:\n"
            << sessionLines(app).toStdString();
        ASSERT_TRUE(waitForLook(kOnScreenKey, isLight))
            << "the capture shows no piano (see " << test::kWalkPictures.toStdString()
            << "/practice-wait.png)";
    }
    // Whether the section's mark turned green; if not, the session's last
    // lines say why.
    ::testing::AssertionResult sectionPassed(test::MelodriftRun& app, QPoint section,
                                             const char* which) {
        if (waitForLook(section, isPassedGreen)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "the " << which << " section did not pass; the session's last lines:\n"
               << sessionLines(app).toStdString();
    }
    // The practice session's and coach's log lines, the last ones.
    static QString sessionLines(test::MelodriftRun& app) {
        static const QRegularExpression session(
            QStringLiteral("^\\[(TrainingSession|Training|VoiceEngine|MidiInput|MidiPerformanceSource)\\] .*$"),
            QRegularExpression::MultilineOption);
        QStringList lines;
        auto it = session.globalMatch(QString::fromUtf8(app.output()));
        while (it.hasNext()) lines << it.next().captured(0);
        return lines.mid(std::max<qsizetype>(0, lines.size() - 20)).join(QLatin1Char('\n'));
    }

    // Plays notes one after another at a steady pace.
    void play(const QList<int>& notes, int msPerNote) {
        for (int note : notes) {
            keyboard->press(note);
            test::waitUntil([] { return false; }, msPerNote / 2);
            keyboard->release(note);
            test::waitUntil([] { return false; }, msPerNote / 2);
        }
    }
};

TEST_F(PracticeWalk, FirstCourseSongFromSignInToTheHubAgain) {
    seedStore();
    test::MelodriftRun app(x, home);
    startProgram(app);
    ASSERT_TRUE(waitForScreen(QStringLiteral("/login"), 60000)) << app.output().constData();
    step(QStringLiteral("01-sign-in"));

    click(kSkipSignIn);
    ASSERT_TRUE(waitForScreen(QStringLiteral("/library"))) << screens().join(',').toStdString();
    ASSERT_TRUE(waitForLook(kPracticeHubCard, isAccent)) << "no practice hub card in the library";
    click(kPracticeHubCard);
    ASSERT_TRUE(waitForScreen(QStringLiteral("/practice"))) << screens().join(',').toStdString();
    ASSERT_TRUE(waitForLook(kStartFirstSong, isLight)) << "the first song offers no start";
    step(QStringLiteral("02-hub"));

    click(kStartFirstSong);
    ASSERT_TRUE(waitForScreen(QStringLiteral("/training"))) << app.output().constData();
    // The score file comes over plain http from the local server, as the API hosts do.
    ASSERT_TRUE(app.waitForCount(
        QStringLiteral("\\[_openCatalogSong\\] Successfully fetched MusicXML"), 1, 30000))
        << app.output().constData();
    EXPECT_EQ(app.countOf(QStringLiteral("\\[_openCatalogSong\\] Failed")), 0)
        << app.output().constData();
    step(QStringLiteral("03-song-start"));

    ASSERT_TRUE(waitForLook(kStartPractice, isAccent)) << "no start button over the song";
    click(kStartPractice);
    // The coach plays first.
    ASSERT_TRUE(isDemonstrating(app, 1)) << "no demonstration";
    step(QStringLiteral("04-demonstration"));
    waitForTurn(app, 1);
    if (HasFatalFailure()) return;
    step(QStringLiteral("05-your-turn"));

    const QList<int> chunk = notesOfMeasures(
        test::publicTestDataPath(QStringLiteral("musicxml/01a-Pitches-Pitches.xml")), 4);
    ASSERT_EQ(chunk.size(), 16);
    play(chunk, 600);
    ASSERT_TRUE(sectionPassed(app, kFirstSection, "first"));
    step(QStringLiteral("06-first-section-passed"));

    // The second section, with two wrong notes among the right ones.
    const QList<int> second =
        notesOfMeasures(
            test::publicTestDataPath(QStringLiteral("musicxml/01a-Pitches-Pitches.xml")), 8)
            .mid(16);
    ASSERT_EQ(second.size(), 16);
    ASSERT_TRUE(isDemonstrating(app, 2)) << "no demonstration of the second section";
    waitForTurn(app, 2);
    if (HasFatalFailure()) return;
    QList<int> withSlips = second;
    withSlips.insert(10, second[10] + 1);
    withSlips.insert(4, second[4] + 1);
    play(withSlips, 600);
    ASSERT_TRUE(sectionPassed(app, kSecondSection, "second"));
    step(QStringLiteral("07-second-section-passed-with-two-slips"));

    // The other sections skipped: the piece is complete.
    for (int i = 0;
         i < 8 && !isCompleteView(test::screenshot(x, QStringLiteral("practice-wait")), {}); ++i) {
        click(kSkipChunk);
        waitForLook({}, isCompleteView, 3000);
    }
    ASSERT_TRUE(waitForLook({}, isCompleteView)) << "no complete view";
    step(QStringLiteral("08-complete"));

    click(kDone);
    // Back on the hub (a pop names no new screen).
    ASSERT_TRUE(waitForLook(kStartFirstSong, isLight)) << "not back on the hub";
    ASSERT_TRUE(waitForLook(kSecondSongNode, isAccent)) << "the second song is still locked";
    step(QStringLiteral("09-hub-again"));
    std::printf("[          ] screens: %s\n", qPrintable(screens().join(QStringLiteral(", "))));

    // What the store keeps once the program has ended.
    closeProgram(app);
    test::run(HiveService::instance().init(dataDir()));
    TrainingStore store(HiveService::instance(), PracticeClock::system());
    EXPECT_EQ(store.totalXp(), 50);  // three stars and two
    if (stillTheSeededDay()) {
        EXPECT_EQ(store.chunksToday(), 3);
        EXPECT_EQ(store.streak().count, 1);
    }
    const QVariantMap progress = store.getPieceProgress(QStringLiteral("catalog:pitches"));
    EXPECT_EQ(progress.value(QStringLiteral("completed")), QVariant(true))
        << progress.keys().join(',').toStdString();
    const QVariantMap stars = progress.value(QStringLiteral("stars")).toMap();
    EXPECT_EQ(stars.value(QStringLiteral("0")).toInt(), 3);
    EXPECT_EQ(stars.value(QStringLiteral("1")).toInt(), 2);
    HiveService::instance().close();
    reportTime();
}

TEST_F(PracticeWalk, FirstAcademyLesson) {
    seedStore();
    test::MelodriftRun app(x, home);
    startProgram(app);
    openAcademy(app);
    if (HasFatalFailure()) return;
    step(QStringLiteral("academy-01-path"));

    click(kStartFirstLesson);
    ASSERT_TRUE(waitForLook(kStartLesson, isLessonTeal)) << "no lesson theory";
    step(QStringLiteral("academy-02-theory"));

    click(kStartLesson);
    ASSERT_TRUE(waitForScreen(QStringLiteral("/training"))) << app.output().constData();
    ASSERT_TRUE(isDemonstrating(app, 1)) << "no demonstration";
    step(QStringLiteral("academy-03-demonstration"));
    waitForTurn(app, 1);
    if (HasFatalFailure()) return;
    step(QStringLiteral("academy-04-your-turn"));

    // A right-hand lesson: the notes from middle C up; the first section
    // holds those of measures 3 to 6 (the first two lie below).
    QList<int> chunk;
    for (int note : notesOfMeasures(
             test::publicTestDataPath(QStringLiteral("musicxml/01a-Pitches-Pitches.xml")), 6))
        if (note >= 60) chunk << note;
    ASSERT_EQ(chunk.size(), 14);
    play(chunk, 600);
    ASSERT_TRUE(waitForLook(kFirstAcademySection, isPassedGreen))
        << "the first section did not pass";
    step(QStringLiteral("academy-05-first-section-passed"));

    closeProgram(app);
    test::run(HiveService::instance().init(dataDir()));
    TrainingStore store(HiveService::instance(), PracticeClock::system());
    EXPECT_EQ(store.totalXp(), 30);
    if (stillTheSeededDay()) {
        EXPECT_EQ(store.chunksToday(), 2);
    }
    HiveService::instance().close();
    reportTime();
}

TEST_F(PracticeWalk, ALessonLeftWithBackEndsItsSession) {
    seedStore();
    test::MelodriftRun app(x, home);
    startProgram(app);
    openAcademy(app);
    if (HasFatalFailure()) return;
    click(kStartFirstLesson);
    ASSERT_TRUE(waitForLook(kStartLesson, isLessonTeal)) << "no lesson theory";
    click(kStartLesson);
    ASSERT_TRUE(waitForScreen(QStringLiteral("/training"))) << app.output().constData();
    waitForTurn(app, 1);
    if (HasFatalFailure()) return;
    step(QStringLiteral("lesson-back-01-your-turn"));

    click(kBack);
    // Back on the academy, its lesson theory still open.
    ASSERT_TRUE(waitForLook(kStartLesson, isLessonTeal)) << "not back on the academy";
    const int lines = app.countOf(QStringLiteral("\\[TrainingSession\\] "));
    // Long enough for the coach, a demonstration and a capture to come again.
    test::waitUntil([] { return false; }, 15000);
    step(QStringLiteral("lesson-back-02-academy"));
    EXPECT_EQ(app.countOf(QStringLiteral("\\[TrainingSession\\] ")), lines)
        << "the lesson goes on after Back:\n"
        << sessionLines(app).toStdString();
    closeProgram(app);
    reportTime();
}

TEST_F(PracticeWalk, MaestroCountsInThenGradesThePlaying) {
    seedStore();
    test::MelodriftRun app(x, home);
    startProgram(app);
    openFirstSong(app);
    // On a loaded machine the first click on the card can go unseen, as it
    // can for a player, who clicks again.
    bool chosen = false;
    for (int i = 0; i < 3 && !chosen; ++i) {
        click(kMaestro);
        chosen = waitForLook(kMaestro, isAccent, 10000);
    }
    ASSERT_TRUE(chosen) << "Maestro was not chosen";
    step(QStringLiteral("maestro-01-level"));
    click(kStartPractice);
    ASSERT_TRUE(isDemonstrating(app, 1)) << "no demonstration";

    // Filmed from the demonstration on: the count-in's beats last half a second each.
    QTemporaryDir frames;
    QProcess film;
    film.setProcessEnvironment(x.toolEnv());
    film.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    film.start(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
         QStringLiteral("x11grab"), QStringLiteral("-draw_mouse"), QStringLiteral("0"),
         QStringLiteral("-framerate"), QStringLiteral("10"), QStringLiteral("-video_size"),
         QStringLiteral("1600x1000"), QStringLiteral("-i"), x.display(), QStringLiteral("-t"),
         QStringLiteral("90"), frames.filePath(QStringLiteral("%04d.png"))});
    ASSERT_TRUE(film.waitForStarted(10000));
    ASSERT_TRUE(app.waitForCount(QStringLiteral("\\[TrainingSession\\] capture open"), 1, 90000))
        << app.output().constData();
    test::waitUntil([] { return false; }, 300);  // the frame of the opened capture
    film.terminate();
    film.waitForFinished(20000);

    // The beats in order, all before the capture opened.
    QStringList beats;
    auto lines =
        QRegularExpression(QStringLiteral("\\[TrainingSession\\] (count-in \\d|capture open)"))
            .globalMatch(QString::fromUtf8(app.output()));
    while (lines.hasNext()) beats << lines.next().captured(1);
    EXPECT_EQ(beats.join(',').toStdString(),
              "count-in 4,count-in 3,count-in 2,count-in 1,capture open");

    // The filmed count-in: each change of the figure kept as a picture.
    QImage shownFigure;
    int figures = 0;
    bool countedIn = false;
    const QStringList names =
        QDir(frames.path()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        const QImage frame(frames.filePath(name));
        if (showsCountdown(frame)) {
            countedIn = true;
            const QImage figure = frame.copy(kInstruction);
            if (figure != shownFigure && figures < 4) {
                shownFigure = figure;
                frame.save(test::kWalkPictures +
                           QStringLiteral("/practice-maestro-02-count-in-%1.png").arg(++figures));
            }
        }
    }
    EXPECT_TRUE(countedIn) << "no filmed frame shows the count-in's figure, of " << names.size();
    std::printf("[          ] count-in figures filmed: %d of %lld frames\n", figures,
                (long long)names.size());
    ASSERT_TRUE(waitForLook(kOnScreenKey, isLight)) << "the capture shows no keyboard";
    EXPECT_FALSE(showsCountdown(step(QStringLiteral("maestro-03-your-turn"))));

    // Played in time at the written tempo: 120 quarters a minute.
    const QList<int> chunk = notesOfMeasures(
        test::publicTestDataPath(QStringLiteral("musicxml/01a-Pitches-Pitches.xml")), 4);
    ASSERT_EQ(chunk.size(), 16);
    play(chunk, 500);
    ASSERT_TRUE(sectionPassed(app, kFirstSection, "first"));
    step(QStringLiteral("maestro-04-first-section-passed"));

    closeProgram(app);
    test::run(HiveService::instance().init(dataDir()));
    TrainingStore store(HiveService::instance(), PracticeClock::system());
    const QVariantMap progress = store.getPieceProgress(QStringLiteral("catalog:pitches"));
    const int stars =
        progress.value(QStringLiteral("stars")).toMap().value(QStringLiteral("0")).toInt();
    EXPECT_GE(stars, 1) << progress.keys().join(',').toStdString();
    EXPECT_GT(store.totalXp(), 0);
    if (stillTheSeededDay()) {
        EXPECT_EQ(store.chunksToday(), 2);
    }
    HiveService::instance().close();
    reportTime();
}

// The keyboard is plugged in once the program runs.
class LateKeyboardWalk : public PracticeWalk {
protected:
    LateKeyboardWalk() : PracticeWalk(true) {}
};

TEST_F(LateKeyboardWalk, AKeyboardPluggedInDuringTheSessionIsGraded) {
    seedStore();
    test::MelodriftRun app(x, home);
    startProgram(app);
    openFirstSong(app);
    if (HasFatalFailure()) return;
    click(kStartPractice);
    waitForTurn(app, 1);
    if (HasFatalFailure()) return;
    step(QStringLiteral("01-your-turn-without-a-keyboard"));

    ASSERT_TRUE(keyboard->plugIn()) << "no keyboard port on the JACK server";
    // The program looks for new ports about once a second.
    test::waitUntil([] { return false; }, 3000);
    const QList<int> chunk = notesOfMeasures(
        test::publicTestDataPath(QStringLiteral("musicxml/01a-Pitches-Pitches.xml")), 4);
    ASSERT_EQ(chunk.size(), 16);
    play(chunk, 600);
    ASSERT_TRUE(sectionPassed(app, kFirstSection, "first"));
    step(QStringLiteral("02-first-section-passed"));
    closeProgram(app);
    reportTime();
}

}  // namespace
}  // namespace md::host
