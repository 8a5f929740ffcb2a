// Recognition and audio import in the real program against scripts/local-server:
// a page image picked, cropped and recognised, and a recording picked, trimmed
// and transcribed, each opening its score in the viewer and leaving a record.
#include <QBuffer>
#include <QCryptographicHash>
#include <QPainter>
#include <QRegularExpression>
#include <QtEndian>
#include <cmath>

#include "walk_fixture.h"

namespace md::importwalk {
namespace {

using test::isAccent;
using test::isLight;

// Points on the 1600x1000 display, where the window manager places the window.
constexpr QPoint kSkip{1474, 84};
// The sidebar's import button, while no score is open.
constexpr QPoint kImportMusic{115, 858};
constexpr QPoint kScanCard{652, 334};
constexpr QPoint kAudioCard{923, 334};
constexpr QPoint kGallery{608, 881};
constexpr QPoint kSquarePreset{657, 834};
constexpr QPoint kCropDone{1106, 866};
// The page's top in the crop dialog: dimmed once the square crop leaves it out.
constexpr QPoint kPageTop{795, 115};
// The red badge that removes the first page from the scanner's strip.
constexpr QPoint kFirstPageBadge{410, 702};
constexpr QPoint kGenerate{1237, 881};
constexpr QPoint kChooseFile{730, 378};
constexpr QPoint kLibrary{165, 155};
// The trim's end handle, and where it is dragged to (about three quarters in).
constexpr QPoint kTrimEnd{1276, 263};
constexpr QPoint kTrimEndTo{1100, 263};
constexpr QPoint kFullAudio{573, 412};
constexpr QPoint kProcessAudio{691, 902};
// The engraved page of the viewer: white paper.
constexpr QPoint kViewerPage{1200, 300};

bool isDimmed(const QImage& image, QPoint p) {
    if (image.isNull()) return false;
    const int grey = qGray(image.pixel(p));
    return grey > 70 && grey < 170;
}
bool isRed(const QImage& image, QPoint p) {
    if (image.isNull()) return false;
    const QRgb c = image.pixel(p);
    return qRed(c) > 200 && qGreen(c) < 110 && qBlue(c) < 110;
}

// What the local server's jobs return.
const QString kResultScore = QStringLiteral("musicxml/01a-Pitches-Pitches.xml");
const QString kResultTitle = QStringLiteral("Pitches and accidentals");
const QString kResultMidi = QStringLiteral("midi/test-c-major-scale.mid");

// A printed page as a phone would see it: staves on white paper.
QString writePage(const QString& folder) {
    QImage page(600, 800, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setPen(QPen(Qt::black, 2));
    for (int staff = 0; staff < 6; ++staff)
        for (int line = 0; line < 5; ++line) {
            const int y = 120 + staff * 110 + line * 12;
            p.drawLine(50, y, 550, y);
        }
    p.end();
    const QString path = folder + QStringLiteral("/page-one.png");
    page.save(path);
    return path;
}

// Four seconds of a 440 Hz tone, 16-bit mono.
QString writeTone(const QString& folder) {
    const int rate = 22050, frames = rate * 4;
    QByteArray pcm(frames * 2, Qt::Uninitialized);
    for (int i = 0; i < frames; ++i)
        qToLittleEndian<qint16>(qint16(8000 * std::sin(2 * M_PI * 440 * i / rate)),
                                pcm.data() + 2 * i);
    QByteArray wav;
    QBuffer out(&wav);
    out.open(QIODevice::WriteOnly);
    const auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        out.write(b, 4);
    };
    const auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        out.write(b, 2);
    };
    out.write("RIFF");
    u32(36 + pcm.size());
    out.write("WAVEfmt ");
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    out.write("data");
    u32(pcm.size());
    out.write(pcm);
    const QString path = folder + QStringLiteral("/walk-tune.wav");
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(wav);
    return path;
}

class ImportWalk : public test::ProgramWalk {
protected:
    ImportWalk() : ProgramWalk(QStringLiteral("import"), false) {}

    // Signed-in skipped, the library shown, then the import hub.
    void openImportHub(test::MelodriftRun& app) {
        ASSERT_TRUE(waitForScreen(QStringLiteral("/login"), 60000)) << app.output().constData();
        click(kSkip);
        ASSERT_TRUE(waitForScreen(QStringLiteral("/library"))) << screens().join(',').toStdString();
        ASSERT_TRUE(waitForLook(kImportMusic, isAccent)) << "no import button in the sidebar";
        click(kImportMusic);
        ASSERT_TRUE(waitForScreen(QStringLiteral("/import"))) << screens().join(',').toStdString();
    }

    // The viewer has drawn the whole score under the expected title.
    void expectViewerShows(test::MelodriftRun& app, const QString& title, int drawnBefore) {
        EXPECT_TRUE(app.waitForCount(QStringLiteral("\\[WebView\\] whole score drawn"),
                                     drawnBefore + 1, 60000))
            << app.output().constData();
        EXPECT_TRUE(app.waitForCount(QStringLiteral("\\[ScoreViewer\\] title: ") +
                                         QRegularExpression::escape(title) + QStringLiteral("\\n"),
                                     1, 30000))
            << app.output().constData();
        // The playback holds the result's notes: all 110 of its pitches, no rests.
        EXPECT_TRUE(app.waitForCount(QStringLiteral("\\[Playback\\] loaded 110 note events"),
                                     drawnBefore + 1, 30000))
            << app.output().constData();
        EXPECT_TRUE(waitForLook(kViewerPage, isLight)) << "no engraved page in the viewer";
    }

    void showLibrary() {
        click(kLibrary);
        ASSERT_TRUE(waitForScreen(QStringLiteral("/library"))) << screens().join(',').toStdString();
    }

    // The store's records of the job's score once the program has ended
    // (beside them: the demo pieces a first start lays out).
    QList<QVariantMap> recordsOfTheResult() {
        test::run(HiveService::instance().init(dataDir()));
        QList<QVariantMap> found;
        for (const QVariantMap& scan : HiveService::instance().getAllScans())
            if (scan.value(QStringLiteral("musicXml")).toString() == resultScore()) found << scan;
        HiveService::instance().close();
        return found;
    }

    QString resultScore() const {
        return QString::fromLatin1(test::readFile(test::publicTestDataPath(kResultScore)));
    }
};

TEST_F(ImportWalk, PageImageCroppedRecognisedAndOpened) {
    seedStore();
    const QString page = writePage(home.path());
    test::MelodriftRun app(x, home);
    startProgram(app);
    openImportHub(app);
    step(QStringLiteral("scan-01-import-hub"));

    click(kScanCard);
    ASSERT_TRUE(waitForScreen(QStringLiteral("/scan"))) << screens().join(',').toStdString();
    click(kGallery);
    ASSERT_TRUE(waitForWindow(QStringLiteral("Choose Pages"))) << "no picker for the pages";
    step(QStringLiteral("scan-02-picker"));
    typeAndEnter(page);

    ASSERT_TRUE(waitForWindow(QStringLiteral("Crop Image"))) << app.output().constData();
    ASSERT_TRUE(waitForLook(kPageTop, isLight)) << "the crop does not show the whole page";
    click(kSquarePreset);
    ASSERT_TRUE(waitForLook(kPageTop, isDimmed)) << "the square crop is not shown";
    step(QStringLiteral("scan-03-crop-square"));
    click(kCropDone);
    ASSERT_TRUE(windowGone(QStringLiteral("Crop Image")));
    ASSERT_TRUE(waitForLook(kFirstPageBadge, isRed)) << "the cropped page is not in the strip";
    step(QStringLiteral("scan-04-page-added"));

    click(kGenerate);
    // Seen at least: a quick job may have opened the viewer already.
    ASSERT_TRUE(
        test::waitUntil([&] { return screens().contains(QStringLiteral("/processing")); }, 30000))
        << screens().join(',').toStdString();
    step(QStringLiteral("scan-05-processing"));

    ASSERT_TRUE(waitForScreen(QStringLiteral("/score"), 60000))
        << screens().join(',').toStdString() << app.output().constData();
    // No title could be read off the picture, so the viewer takes the score's own.
    expectViewerShows(app, kResultTitle, 0);
    step(QStringLiteral("scan-06-viewer"));
    EXPECT_EQ(analytics(QStringLiteral("scan_completed"), "pages").join(',').toStdString(), "1");
    EXPECT_EQ(analytics(QStringLiteral("score_imported"), "source").join(',').toStdString(),
              "scan");
    // The server saw one recognition job and its result was fetched.
    EXPECT_EQ(server.requests().count(QStringLiteral("POST /api/v1/jobs 200")), 1)
        << server.requests().toStdString();
    showLibrary();
    step(QStringLiteral("scan-07-library"));

    closeProgram(app);
    const QList<QVariantMap> scans = recordsOfTheResult();
    ASSERT_EQ(scans.size(), 1);
    const QVariantMap& record = scans.first();
    EXPECT_EQ(record.value(QStringLiteral("title")).toString().toStdString(), "");
    // The origin id is the SHA-256 of the page as sent: the cropped one, not the file.
    const QString hash = record.value(QStringLiteral("hash")).toString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(hash).hasMatch())
        << hash.toStdString();
    EXPECT_NE(
        hash,
        QString::fromLatin1(
            QCryptographicHash::hash(test::readFile(page), QCryptographicHash::Sha256).toHex()));
    reportTime();
}

TEST_F(ImportWalk, RecordingTrimmedTranscribedAndOpened) {
    seedStore();
    const QString tone = writeTone(home.path());
    test::MelodriftRun app(x, home);
    startProgram(app);
    openImportHub(app);

    click(kAudioCard);
    ASSERT_TRUE(waitForScreen(QStringLiteral("/audio-import")))
        << screens().join(',').toStdString();
    ASSERT_TRUE(waitForLook(kChooseFile, isAccent)) << "no file button";
    step(QStringLiteral("audio-01-start"));
    click(kChooseFile);
    ASSERT_TRUE(waitForWindow(QStringLiteral("Choose an audio file"))) << "no picker for audio";
    typeAndEnter(tone);
    ASSERT_TRUE(
        app.waitForCount(QStringLiteral("\\[AudioImport\\] Picked file: walk-tune.wav"), 1, 30000))
        << app.output().constData();
    // The waveform drawn in the accent up to the end handle.
    ASSERT_TRUE(waitForLook(kTrimEnd - QPoint(40, 0), isAccent)) << "no waveform to trim";
    step(QStringLiteral("audio-02-picked"));

    drag(kTrimEnd, kTrimEndTo);
    click(kFullAudio);
    ASSERT_TRUE(waitForLook(kProcessAudio, isAccent));
    step(QStringLiteral("audio-03-trimmed-full-audio"));

    click(kProcessAudio);
    ASSERT_TRUE(app.waitForCount(QStringLiteral("transcribeFullAudio start"), 1, 30000))
        << app.output().constData();
    step(QStringLiteral("audio-04-transcribing"));
    // The trim reached the request: from the start to about three quarters of 4 s.
    const QRegularExpressionMatch trim =
        QRegularExpression(QStringLiteral("trimStartMs=(\\d+), trimEndMs=(\\d+)"))
            .match(QString::fromUtf8(app.output()));
    ASSERT_TRUE(trim.hasMatch()) << app.output().constData();
    EXPECT_EQ(trim.captured(1).toInt(), 0);
    EXPECT_GT(trim.captured(2).toInt(), 2000);
    EXPECT_LT(trim.captured(2).toInt(), 3800);

    ASSERT_TRUE(test::waitUntil(
        [&] { return !screens().isEmpty() && screens().constLast().startsWith("/score?id="); },
        60000))
        << screens().join(',').toStdString() << app.output().constData();
    expectViewerShows(app, QStringLiteral("walk-tune"), 0);
    step(QStringLiteral("audio-05-viewer"));
    const QString id = screens().constLast().mid(QStringLiteral("/score?id=").size());
    EXPECT_EQ(analytics(QStringLiteral("score_imported"), "source").join(',').toStdString(),
              "audio");
    // The viewer found the recording kept beside the score.
    EXPECT_EQ(app.countOf(QStringLiteral("No saved audio found")), 0) << app.output().constData();
    showLibrary();
    step(QStringLiteral("audio-06-library"));

    closeProgram(app);
    const QList<QVariantMap> scans = recordsOfTheResult();
    ASSERT_EQ(scans.size(), 1);
    const QVariantMap& record = scans.first();
    EXPECT_EQ(record.value(QStringLiteral("id")).toString().toStdString(), id.toStdString());
    EXPECT_EQ(record.value(QStringLiteral("title")).toString().toStdString(), "walk-tune");
    // Beside the record: the job's MIDI as it came, and the trimmed recording.
    const QString assets = dataDir() + QStringLiteral("/audio_imports/") + id;
    EXPECT_EQ(test::readFile(assets + QStringLiteral("/transcription.mid")),
              test::readFile(test::publicTestDataPath(kResultMidi)));
    const QFileInfo recording(assets + QStringLiteral("/original.m4a"));
    EXPECT_TRUE(recording.isFile());
    EXPECT_LT(recording.size(), QFileInfo(tone).size());
    reportTime();
}

}  // namespace
}  // namespace md::importwalk
