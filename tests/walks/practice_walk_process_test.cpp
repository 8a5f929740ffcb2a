// The practice road in the real program against scripts/local-server: skip
// sign-in, the practice hub, a course song, playing it on a virtual MIDI
// keyboard, the grade and the hub afterwards.
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include "features/practice/data/practice_clock.h"
#include "features/practice/data/training_store.h"
#include "hive/hive_service.h"
#include "walk_fixture.h"

namespace md::host {
namespace {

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

bool isLight(const QImage& image, QPoint p) {
    return !image.isNull() && qGray(image.pixel(p)) > 200;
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
bool isDark(const QImage& image, QPoint p) {
    return !image.isNull() && qGray(image.pixel(p)) < 60;
}
// The app's accent yellow (buttons that start something).
bool isAccent(const QImage& image, QPoint p) {
    if (image.isNull()) return false;
    const QRgb c = image.pixel(p);
    return qRed(c) > 200 && qGreen(c) > 150 && qBlue(c) < 150;
}

// The complete view: a dark page (no light top bar) with its accent button.
bool isCompleteView(const QImage& image, QPoint) {
    return isAccent(image, kPracticeAgain) && isDark(image, kTopBar);
}

class PracticeWalk : public ::testing::Test {
protected:
    void SetUp() override {
        const QString missing = test::XSession::missingTools();
        if (!missing.isEmpty()) GTEST_SKIP() << "needs " << missing.toStdString();
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            GTEST_SKIP() << "needs ffmpeg";
        if (QStandardPaths::findExecutable(QStringLiteral("jackd")).isEmpty())
            GTEST_SKIP() << "needs jackd";
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(x.start()) << "no X display";
        env = server.environment();
        ASSERT_FALSE(env.isEmpty()) << "the local server printed no environment";
        ASSERT_TRUE(keyboard.open())
            << "the JACK server did not answer: " << keyboard.serverOutput().constData();
        clock.start();
    }

    QString dataDir() const { return home.filePath(QStringLiteral("data/Melodrift")); }

    // A user who has been through the introduction once, keeps the smallest
    // daily goal and passed one section earlier today: two more meet the goal.
    void seedStore() {
        QDir().mkpath(dataDir());
        test::run(HiveService::instance().init(dataDir()));
        test::run(
            HiveService::instance().setPref(QStringLiteral("has_completed_onboarding"), true));
        TrainingStore store(HiveService::instance(), PracticeClock::system());
        test::run(store.setGoalTier(GoalTier::casual));
        test::run(store.registerChunkPassed());
        test::run(HiveService::instance().whenIdle());
        HiveService::instance().close();
    }

    void startProgram(test::MelodriftRun& app) {
        QProcessEnvironment e = app.process().processEnvironment();
        for (auto it = env.cbegin(); it != env.cend(); ++it) e.insert(it.key(), it.value());
        e.insert(QStringLiteral("JACK_DEFAULT_SERVER"), keyboard.serverName());
        app.process().setProcessEnvironment(e);
        app.start({});
    }

    // The screens shown so far, from the program's own analytics log.
    QStringList screens() const {
        QStringList names;
        const QByteArray log =
            test::readFile(home.filePath(QStringLiteral("data/Melodrift/analytics.jsonl")));
        for (const QByteArray& line : log.split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.value("name").toString() == QLatin1String("screen_view"))
                names << o.value("parameters").toObject().value("screen_name").toString();
        }
        return names;
    }
    bool waitForScreen(const QString& name, int timeoutMs = 30000) {
        return test::waitUntil(
            [&] { return !screens().isEmpty() && screens().constLast() == name; }, timeoutMs);
    }
    // Polls the display until a point looks as expected.
    bool waitForLook(QPoint p, bool (*look)(const QImage&, QPoint), int timeoutMs = 30000) {
        return test::waitUntil(
            [&] { return look(test::screenshot(x, QStringLiteral("practice-wait")), p); },
            timeoutMs);
    }
    QImage step(const QString& name) {
        std::printf("[          ] %6.1f s  %s\n", clock.elapsed() / 1000.0, qPrintable(name));
        std::fflush(stdout);
        return test::screenshot(x, QStringLiteral("practice-") + name);
    }
    void click(QPoint p) { ASSERT_TRUE(test::clickAt(x, p.x(), p.y())); }
    // Plays notes one after another at a steady pace.
    void play(const QList<int>& notes, int msPerNote) {
        for (int note : notes) {
            keyboard.press(note);
            test::waitUntil([] { return false; }, msPerNote / 2);
            keyboard.release(note);
            test::waitUntil([] { return false; }, msPerNote / 2);
        }
    }
    QTemporaryDir home;
    test::XSession x;
    test::LocalServerProcess server;
    test::JackKeyboard keyboard;
    QMap<QString, QString> env;
    QElapsedTimer clock;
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
    // The coach plays first, over a hidden piano.
    ASSERT_TRUE(waitForLook(kOnScreenKey, isDark)) << "no demonstration";
    step(QStringLiteral("04-demonstration"));
    ASSERT_TRUE(waitForLook(kOnScreenKey, isLight, 60000)) << "the player's turn never came";
    step(QStringLiteral("05-your-turn"));

    const QList<int> chunk = notesOfMeasures(
        test::publicTestDataPath(QStringLiteral("musicxml/01a-Pitches-Pitches.xml")), 4);
    ASSERT_EQ(chunk.size(), 16);
    play(chunk, 600);
    ASSERT_TRUE(waitForLook(kFirstSection, isPassedGreen)) << "the first section did not pass";
    step(QStringLiteral("06-first-section-passed"));

    // The second section, with two wrong notes among the right ones.
    const QList<int> second =
        notesOfMeasures(
            test::publicTestDataPath(QStringLiteral("musicxml/01a-Pitches-Pitches.xml")), 8)
            .mid(16);
    ASSERT_EQ(second.size(), 16);
    ASSERT_TRUE(waitForLook(kOnScreenKey, isDark)) << "no demonstration of the second section";
    ASSERT_TRUE(waitForLook(kOnScreenKey, isLight, 60000)) << "the player's turn never came";
    QList<int> withSlips = second;
    withSlips.insert(10, second[10] + 1);
    withSlips.insert(4, second[4] + 1);
    play(withSlips, 600);
    ASSERT_TRUE(waitForLook(kSecondSection, isPassedGreen)) << "the second section did not pass";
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
    ASSERT_TRUE(
        x.tool(QStringLiteral("wmctrl"), {QStringLiteral("-c"), QStringLiteral("Melodrift")}).ok);
    ASSERT_TRUE(app.process().waitForFinished(15000)) << app.output().constData();
    test::run(HiveService::instance().init(dataDir()));
    TrainingStore store(HiveService::instance(), PracticeClock::system());
    EXPECT_EQ(store.totalXp(), 50);  // three stars and two
    EXPECT_EQ(store.chunksToday(), 3);
    EXPECT_EQ(store.streak().count, 1);
    const QVariantMap progress = store.getPieceProgress(QStringLiteral("catalog:pitches"));
    EXPECT_EQ(progress.value(QStringLiteral("completed")), QVariant(true))
        << progress.keys().join(',').toStdString();
    const QVariantMap stars = progress.value(QStringLiteral("stars")).toMap();
    EXPECT_EQ(stars.value(QStringLiteral("0")).toInt(), 3);
    EXPECT_EQ(stars.value(QStringLiteral("1")).toInt(), 2);
    HiveService::instance().close();
    std::printf("[          ] walk took %.1f s\n", clock.elapsed() / 1000.0);
}

TEST_F(PracticeWalk, FirstAcademyLesson) {
    seedStore();
    test::MelodriftRun app(x, home);
    startProgram(app);
    ASSERT_TRUE(waitForScreen(QStringLiteral("/login"), 60000)) << app.output().constData();
    click(kSkipSignIn);
    ASSERT_TRUE(waitForScreen(QStringLiteral("/library"))) << screens().join(',').toStdString();
    ASSERT_TRUE(waitForLook(kPracticeHubCard, isAccent)) << "the library is not shown";
    click(kAcademy);
    ASSERT_TRUE(waitForScreen(QStringLiteral("/academy"))) << screens().join(',').toStdString();
    ASSERT_TRUE(waitForLook(kStartFirstLesson, isLight)) << "the first lesson offers no start";
    step(QStringLiteral("academy-01-path"));

    click(kStartFirstLesson);
    ASSERT_TRUE(waitForLook(kStartLesson, isLessonTeal)) << "no lesson theory";
    step(QStringLiteral("academy-02-theory"));

    click(kStartLesson);
    ASSERT_TRUE(waitForScreen(QStringLiteral("/training"))) << app.output().constData();
    ASSERT_TRUE(waitForLook(kOnScreenKey, isDark)) << "no demonstration";
    step(QStringLiteral("academy-03-demonstration"));
    ASSERT_TRUE(waitForLook(kOnScreenKey, isLight, 60000)) << "the player's turn never came";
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

    ASSERT_TRUE(
        x.tool(QStringLiteral("wmctrl"), {QStringLiteral("-c"), QStringLiteral("Melodrift")}).ok);
    ASSERT_TRUE(app.process().waitForFinished(15000)) << app.output().constData();
    test::run(HiveService::instance().init(dataDir()));
    TrainingStore store(HiveService::instance(), PracticeClock::system());
    EXPECT_EQ(store.totalXp(), 30);
    EXPECT_EQ(store.chunksToday(), 2);
    HiveService::instance().close();
    std::printf("[          ] walk took %.1f s\n", clock.elapsed() / 1000.0);
}

}  // namespace
}  // namespace md::host
