/*
 * Tests two sources of a video's soundtrack: one picks the recording or its stems from a score's
 * import folder, the other renders note events to a WAV. The recording tests lay out one-byte
 * audio files, so names and meta.txt decide the outcome, and ScoreFolder runs the source over
 * them. The synth test renders for real and reads the file back.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "features/library/video_export/mp3_audio_source.h"
#include "features/library/video_export/synth_audio_source.h"
#include "hive/hive_service.h"
#include "support/test_support.h"

namespace md {
namespace {

using namespace test;

// ASSERT_TRUE leaves only this helper when the open fails; the calling test carries on to its own
// checks.
void touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Owns the import folder of one key: emptied on construction, so files of an earlier run cannot
// count, and deleted on destruction. The store is opened before the folder is asked for.
struct ScoreFolder {
    QString id;
    QString folder;
    explicit ScoreFolder(const QString& key) : id(key) {
        openTestStore();
        folder = HiveService::instance().audioImportFolder(key);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    ~ScoreFolder() { QDir(folder).removeRecursively(); }
    QString path(const QString& rel) const { return folder + QLatin1Char('/') + rel; }
    // Builds a new source for each call, so files changed between two calls are seen by the
    // second.
    ExportedAudio produce(PlaybackAudioMode mode) const {
        Mp3AudioSource source(id, mode, [](const QString& key) {
            return HiveService::instance().audioImportFolder(key);
        });
        return run(source.produce());
    }
};

TEST(Mp3AudioSource, BackingLeavesOutTheTranscribedStemsInStemOrder) {
    ScoreFolder s(QStringLiteral("rec-backing"));
    touch(s.path("original.mp3"));
    // The spaces must be trimmed off for both stems to drop out, and naming piano before vocals
    // has no bearing on the order of the rest.
    touch(s.path("meta.txt"), " piano , vocals ");
    for (const char* stem : {"vocals", "drums", "bass", "other", "guitar", "piano"})
        touch(s.path(QStringLiteral("stems/%1.mp3").arg(QLatin1String(stem))));
    const ExportedAudio audio = s.produce(PlaybackAudioMode::backing);
    QStringList names;
    for (const QString& p : audio.audioPaths) names << QFileInfo(p).completeBaseName();
    EXPECT_EQ(names, (QStringList{"drums", "bass", "other", "guitar"}));
    EXPECT_EQ(audio.mimeType, kMimeMpeg);
    EXPECT_TRUE(audio.needsMix());

    // A stem kept as .m4a is used in its place; the type follows the first.
    QFile::remove(s.path("stems/bass.mp3"));
    touch(s.path("stems/bass.m4a"));
    const ExportedAudio mixed = s.produce(PlaybackAudioMode::backing);
    EXPECT_TRUE(mixed.audioPaths[1].endsWith(QStringLiteral("bass.m4a")));
    // drums.mp3 is still first, so the .m4a in second place leaves the type alone.
    EXPECT_EQ(mixed.mimeType, kMimeMpeg);
}

TEST(Mp3AudioSource, TheRecordingStandsInWhenNoStemIsLeft) {
    ScoreFolder s(QStringLiteral("rec-all"));
    touch(s.path("original.mp3"));
    // All six stems are listed, so both of those on disk are left out and backing falls back to
    // original.mp3.
    touch(s.path("meta.txt"), "vocals,drums,bass,other,guitar,piano");
    for (const char* stem : {"vocals", "drums"})
        touch(s.path(QStringLiteral("stems/%1.mp3").arg(QLatin1String(stem))));
    for (PlaybackAudioMode mode : {PlaybackAudioMode::backing, PlaybackAudioMode::original}) {
        const ExportedAudio audio = s.produce(mode);
        EXPECT_EQ(audio.audioPaths, QStringList{s.path("original.mp3")});
        EXPECT_EQ(audio.mimeType, kMimeMpeg);
    }
}

TEST(Mp3AudioSource, AnM4aRecordingIsAudioMp4) {
    ScoreFolder s(QStringLiteral("rec-m4a"));
    touch(s.path("original.m4a"));
    const ExportedAudio audio = s.produce(PlaybackAudioMode::original);
    EXPECT_EQ(audio.audioPaths, QStringList{s.path("original.m4a")});
    EXPECT_EQ(audio.mimeType, kMimeMp4);
}

TEST(Mp3AudioSource, NoRecordingOrAKeyWithAPathIsSilent) {
    ScoreFolder empty(QStringLiteral("rec-none"));
    EXPECT_TRUE(empty.produce(PlaybackAudioMode::original).isSilent());
    EXPECT_EQ(empty.produce(PlaybackAudioMode::original).mimeType, kMimeWav);

    // A recording beside the documents folder is never reached through "../".
    ScoreFolder victim(QStringLiteral("x"));
    // The folder of key "x" does hold a recording, so the silence below comes from refusing the
    // key, not from a missing file.
    touch(victim.path("original.mp3"));
    Mp3AudioSource escaping(
        QStringLiteral("../x"), PlaybackAudioMode::original,
        [](const QString& key) { return HiveService::instance().audioImportFolder(key); });
    EXPECT_TRUE(run(escaping.produce()).isSilent());
}

TEST(SynthAudioSource, WritesAWavOfTheNotesIntoTheGivenFolder) {
    QTemporaryDir dir;
    std::vector<NoteEvent> events{NoteEvent(60, 0.5, 0, 0, 0, 120)};
    SynthAudioSource source(events, Instrument::piano, 120, {}, [&] { return dir.path(); });
    const ExportedAudio audio = run(source.produce());
    ASSERT_EQ(audio.audioPaths.size(), 1);
    EXPECT_EQ(audio.mimeType, kMimeWav);
    const QString path = audio.audioPaths.first();
    EXPECT_TRUE(path.startsWith(dir.path() + QStringLiteral("/melodrift_export_")));
    EXPECT_TRUE(path.endsWith(QStringLiteral(".wav")));
    // Past the 44-byte header, 1.5 s is 66150 samples or 132300 bytes; the tolerance of 0.01 s
    // allows 882 bytes either way.
    const QByteArray wav = readFile(path);
    EXPECT_TRUE(wav.startsWith("RIFF"));
    // 0.5 s of note plus the second after it, 16-bit mono at 44.1 kHz.
    EXPECT_NEAR(double(wav.size() - 44) / (2 * 44100), 1.5, 0.01);

    // The source above got no sound font loader and still wrote a WAV; a loader whose bytes are no
    // sound font makes produce throw instead.
    SynthAudioSource broken(
        events, Instrument::piano, 120, [] { return QByteArray("no sf2"); },
        [&] { return dir.path(); });
    EXPECT_THROW(run(broken.produce()), std::exception);
}

}  // namespace
}  // namespace md
