/*
 * Drives VideoExportService with counting doubles for its encoder, frame source, audio source and
 * dialog, so that an export runs without real video work. A Rig holds the settings and hooks of
 * one export; deps turns them into makers for the doubles, which write their counts back into the
 * rig's logs. The tests set the hooks first, then call exportVideo, which runs the task to its
 * end, and then read the logs, the recorded progress and the rig's temporary folder. They cover
 * frame times, progress, refusals, cancelling, failures, memory release and which files stay or
 * go.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>

#include "features/playback/wav_writer.h"
#include "host_channels.h"
#include "support/test_support.h"
#include "video_export_doubles.h"

namespace md {
namespace {

using namespace test;

// The start comes first here, but NoteEvent takes the duration before the start.
NoteEvent note(double start, double duration, int midi = 60) {
    return NoteEvent(midi, duration, start, 0, 0, 120);
}

// The notes end at 1 s while the rig's frame source reports 2 s, so a count of 61 frames shows
// that the source's length is the one used.
VideoExportRequest requestWithNotes() {
    VideoExportRequest r;
    r.events = {note(0, 0.5), note(0.5, 0.5, 64)};
    r.scoreTitle = QStringLiteral("Etude");
    return r;
}

// A 4 s mono tone as a WAV file.
void writeToneWav(const QString& path) {
    std::vector<int16_t> samples(size_t(WavWriter::kSampleRate) * 4);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(8000 * std::sin(2 * M_PI * 440 * double(i) / WavWriter::kSampleRate));
    QFile f(path);
    // A failed ASSERT leaves only this helper; the calling test runs on without its WAV.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is closed, and its bytes flushed, when f goes out of scope, so the WAV is complete
    // once the helper returns.
    f.write(WavWriter::_buildWavFromPcm(samples));
}

// The doubles keep references to the logs and the makers capture this, so a rig has to stay in
// place and outlive its export.
struct Rig {
    QTemporaryDir dir;
    SourceLog source;
    EncoderLog enc;
    double duration = 2.0;
    ExportedAudio audio;
    std::function<void()> onProduce, onPrepare, duringFinish;
    std::shared_ptr<FakeSaveDialog> dialog = std::make_shared<FakeSaveDialog>();
    // Left empty, deps puts in a trim that succeeds without writing a file.
    std::function<Task<QVariant>(QVariantMap)> trim;
    std::vector<std::pair<double, VideoExportPhase>> progress;
    std::function<void(double, VideoExportPhase)> onProgress;
    int encodersMade = 0, sourcesMade = 0;
    std::shared_ptr<CancellationToken> token = std::make_shared<CancellationToken>();
    // A minute is longer than a test takes, so a file that vanishes meanwhile was removed by the
    // export itself and not by the delayed clean-up. Tests of the clean-up set a few milliseconds.
    int cleanupMs = 60000;
    // Memory handed back, and how many disposes had happened by then.
    int releases = 0, disposedAtRelease = -1;

    QString output() const { return dir.filePath(QStringLiteral("Etude_1.mp4")); }

    // The trim, the dialog and the delay are copied here, and the other hooks when a maker runs,
    // so a test has to set them before the export. onProgress alone is looked up at each report.
    VideoExportDeps deps() {
        VideoExportDeps d;
        d.makeEncoder = [this]() -> std::unique_ptr<VideoEncoder> {
            ++encodersMade;
            auto e = std::make_unique<CountingEncoder>(enc, output());
            e->duringFinish = duringFinish;
            return e;
        };
        d.makeFrameSource = [this](const VideoExportRequest&) -> std::unique_ptr<FrameSource> {
            ++sourcesMade;
            auto s = std::make_unique<ColourFrameSource>(source, duration);
            s->onPrepare = onPrepare;
            return s;
        };
        d.makeAudioSource = [this](const VideoExportRequest&) -> std::unique_ptr<AudioSource> {
            return std::make_unique<FixedAudioSource>(audio, onProduce);
        };
        // Answers with the path it was told to write to, which the service takes as a success.
        d.trim = trim ? trim : [](QVariantMap args) -> Task<QVariant> {
            co_return args.value(QStringLiteral("outputPath"));
        };
        d.saveDialog = dialog;
        // A copy of the path, so that tempDir does not reach back into the rig.
        const QString path = dir.path();
        d.tempDir = [path] { return path; };
        d.cleanupDelayMs = cleanupMs;
        d.releaseMemory = [this] {
            ++releases;
            // Notes the order of events: 1 means that the source was disposed first, 0 that the
            // memory was handed back too early, -1 that it never was.
            disposedAtRelease = source.disposes;
        };
        return d;
    }

    QString exportVideo(VideoExportRequest r) {
        // The service is gone when this returns, while the delayed clean-up may still be due; that
        // clean-up has to work without it.
        VideoExportService service(deps());
        auto task = service.exportVideo(std::move(r), token, [this](double f, VideoExportPhase p) {
            progress.emplace_back(f, p);
            if (onProgress) onProgress(f, p);
        });
        return run(std::move(task));
    }
};

TEST(VideoExportService, FrameCountAndTimesFollowTheLengthOrTheRange) {
    struct Case {
        std::optional<int> startMs, endMs;
        int frames;
        double first, last;
    };
    // At 30 frames a second with both ends included, 2.0 s gives 60 + 1 = 61 frames. The range
    // from 1.0 to 3.5 s gives 75 + 1 = 76, the last at 1.0 + 75/30 = 3.5, past the source's own 2
    // s: a given range overrides the source's length.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 61, 0.0, 2.0},
        {1000, 3500, 76, 1.0, 3.5},
    };
    for (const Case& c : cases) {
        Rig rig;
        VideoExportRequest r = requestWithNotes();
        if (c.startMs) {
            r.trimStart = std::chrono::milliseconds(*c.startMs);
            r.trimEnd = std::chrono::milliseconds(*c.endMs);
        }
        rig.exportVideo(r);
        // Has to stop the test on a mismatch, since front, back and index 1 below need frames to
        // be there.
        ASSERT_EQ(int(rig.source.times.size()), c.frames);
        EXPECT_EQ(rig.enc.frames, c.frames);
        // The encoder hears the count and the audio before it starts.
        EXPECT_EQ(rig.enc.announcedFrames, std::optional<int>(c.frames));
        EXPECT_EQ(rig.enc.startsWhenAnnounced, 0);
        EXPECT_EQ(rig.enc.announcedAudio.audioPaths, rig.enc.audio.audioPaths);
        EXPECT_NEAR(rig.source.times.front(), c.first, 1e-9);
        EXPECT_NEAR(rig.source.times.back(), c.last, 1e-9);
        EXPECT_NEAR(rig.source.times[1] - rig.source.times[0], 1.0 / 30, 1e-9);
        // The colour of the second each frame is at reaches the encoder.
        EXPECT_EQ(rig.enc.firstPixels.back(), colourForSecond(int(c.last)));
        EXPECT_EQ(rig.source.disposes, 1);
    }
}

TEST(VideoExportService, ProgressRunsThroughThePhasesInOrder) {
    Rig rig;
    rig.exportVideo(requestWithNotes());
    ASSERT_GE(rig.progress.size(), 4u);
    EXPECT_EQ(rig.progress.front(), std::make_pair(0.0, VideoExportPhase::preparingAudio));
    // The last two reports are encoding and sharing, so the third from the end is the last
    // rendered frame. The size check above keeps these indexes in range.
    const auto& lastRender = rig.progress[rig.progress.size() - 3];
    EXPECT_EQ(lastRender.second, VideoExportPhase::renderingFrames);
    // Frame i of n is reported as i/n, so the last of 61 stands at 60/61 and 1.0 is left for the
    // encoding phase.
    EXPECT_NEAR(lastRender.first, 60.0 / 61, 1e-9);
    EXPECT_EQ(rig.progress[rig.progress.size() - 2],
              std::make_pair(1.0, VideoExportPhase::encoding));
    EXPECT_EQ(rig.progress.back(), std::make_pair(1.0, VideoExportPhase::sharing));
    // Starts at 2 because the first two reports may both be 0.0, the audio phase and frame 0 of
    // 61. It ends before the last two, which are both 1.0.
    for (size_t i = 2; i + 2 < rig.progress.size(); ++i)
        EXPECT_GT(rig.progress[i].first, rig.progress[i - 1].first);
}

// Audio that is ready only once the frame source began to load (or after
// 3 s): made one after the other, the pages would wait for the audio.
class AudioAfterPrepare : public AudioSource {
public:
    AudioAfterPrepare(const SourceLog& frames, bool& overlapped)
        : frames_(frames), overlapped_(overlapped) {}
    Task<ExportedAudio> produce() override {
        // Each wait suspends this task and gives prepare a chance to run. The limit of 3000 ms
        // lets a service that works strictly in turn fail the test instead of hanging it.
        for (int waited = 0; frames_.prepares == 0 && waited < 3000; waited += 10) {
            auto waiting = delay(10);
            co_await std::move(waiting);
        }
        overlapped_ = frames_.prepares > 0;
        co_return ExportedAudio{};
    }

private:
    const SourceLog& frames_;
    bool& overlapped_;
};

TEST(VideoExportService, ThePagesLoadWhileTheAudioIsMade) {
    Rig rig;
    bool overlapped = false;
    // Only the audio maker is swapped; the log it watches is the one the rig's frame source writes
    // to.
    VideoExportDeps deps = rig.deps();
    deps.makeAudioSource = [&](const VideoExportRequest&) -> std::unique_ptr<AudioSource> {
        return std::make_unique<AudioAfterPrepare>(rig.source, overlapped);
    };
    VideoExportService service(std::move(deps));
    run(service.exportVideo(requestWithNotes(), rig.token, {}));
    EXPECT_TRUE(overlapped);
    EXPECT_EQ(rig.enc.frames, 61);
    EXPECT_EQ(rig.source.disposes, 1);
}

TEST(VideoExportService, AScoreOfRestsIsRefusedBeforeAnythingIsMade) {
    Rig rig;
    VideoExportRequest r;
    NoteEvent rest = note(0, 1);
    rest.isRest = true;
    // The list is not empty, so the refusal has to come from the isRest flags and not from a
    // missing list.
    r.events = {rest, rest};
    try {
        rig.exportVideo(r);
        // FAIL returns from the test at once, so the checks below run only after the expected
        // exception.
        FAIL() << "no error";
    } catch (const VideoExportException& e) {
        EXPECT_EQ(e.message(), kNoNotesMessage);
    }
    EXPECT_EQ(rig.encodersMade, 0);
    EXPECT_EQ(rig.sourcesMade, 0);
    EXPECT_TRUE(QDir(rig.dir.path()).isEmpty());
}

// An hour of video is 108,000 frames: a longer one is refused with its
// length before any audio, page or encoder is made; a short range of a long
// piece is made as any other.
TEST(VideoExportService, AVideoLongerThanAnHourIsRefusedBeforeAnythingIsMade) {
    using std::chrono::milliseconds;
    struct Case {
        const char* name;
        std::vector<NoteEvent> events;
        std::optional<milliseconds> start, end;
        const char* refusal;  // none: made
    };
    // Minutes are rounded up: the piece of 166 days ends one second after 3984 full hours and is
    // given as 3984 h 01 min, while exactly 7200 s stays 2 h 00 min. With a range it is the range
    // that counts, so 61 minutes are refused and 2 seconds accepted out of the same two-hour note.
    const Case cases[] = {
        {"a note of two hours",
         {note(0, 7200)},
         std::nullopt,
         std::nullopt,
         "This video would run for 2 h 00 min; a video can last at most 1 hour."},
        {"166 days",
         {note(0, 1), note(1, 166 * 86400.0)},
         std::nullopt,
         std::nullopt,
         "This video would run for 3984 h 01 min; a video can last at most 1 hour."},
        {"without end",
         {note(0, INFINITY)},
         std::nullopt,
         std::nullopt,
         "This video would run without end; a video can last at most 1 hour."},
        {"61 minutes of it",
         {note(0, 7200)},
         milliseconds(0),
         milliseconds(61 * 60000),
         "This video would run for 1 h 01 min; a video can last at most 1 hour."},
        {"two seconds of it", {note(0, 7200)}, milliseconds(1000), milliseconds(3000), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        VideoExportRequest r = requestWithNotes();
        // The rig's frame source would still report 2 s, so the refusal can only come from the
        // events or the range.
        r.events = c.events;
        r.trimStart = c.start;
        r.trimEnd = c.end;
        if (!c.refusal) {
            rig.exportVideo(r);
            EXPECT_EQ(rig.enc.frames, 61);
            continue;
        }
        try {
            rig.exportVideo(r);
            // Unlike FAIL this does not return, so the remaining cases still run.
            ADD_FAILURE() << "made";
        } catch (const VideoExportException& e) {
            EXPECT_EQ(e.message().toStdString(), c.refusal);
        }
        EXPECT_EQ(rig.encodersMade, 0);
        EXPECT_EQ(rig.sourcesMade, 0);
        EXPECT_TRUE(QDir(rig.dir.path()).isEmpty());
    }
}

TEST(VideoExportService, ACancelAtEveryCheckpointCancelsTheEncoderAndDisposesOnce) {
    // The points follow the course of an export: while the audio is made, while the pages load, at
    // the fourth frame, at the last frame, and inside the encoder's finish.
    enum class At { audio, prepare, frames, lastFrame, encoding };
    for (At at : {At::audio, At::prepare, At::frames, At::lastFrame, At::encoding}) {
        Rig rig;
        // Holds its own share of the token, so the hooks do not depend on the rig.
        auto cancel = [token = rig.token] { token->cancel(); };
        if (at == At::audio) rig.onProduce = cancel;
        if (at == At::prepare) rig.onPrepare = cancel;
        if (at == At::encoding) rig.duringFinish = cancel;
        rig.onProgress = [&, cancel](double f, VideoExportPhase p) {
            if (p != VideoExportPhase::renderingFrames) return;
            // Compared with a tolerance, as the fraction is computed in floating point. 3/61 is
            // the report for the fourth frame, index 3.
            if (at == At::frames && std::abs(f - 3.0 / 61) < 1e-9) cancel();
            if (at == At::lastFrame && std::abs(f - 60.0 / 61) < 1e-9) cancel();
        };
        // For the encoding point, finish itself throws a PlatformException if the cancel has
        // reached the encoder; the caller must still see ExportCancelled.
        EXPECT_THROW(rig.exportVideo(requestWithNotes()), ExportCancelled) << int(at);
        // More than one cancel call is accepted, but the source must be disposed exactly once.
        EXPECT_GE(rig.enc.cancels, 1) << int(at);
        EXPECT_EQ(rig.source.disposes, 1) << int(at);
        EXPECT_EQ(rig.dialog->asked, 0) << int(at);
        EXPECT_FALSE(QFileInfo::exists(rig.output())) << int(at);
        if (at == At::frames) {
            // Frames 0 to 3 went in before the cancel took hold, and no fifth one follows.
            EXPECT_EQ(rig.enc.frames, 4);
        }
    }
}

// Whatever way an export ends, the memory it freed goes back to the system
// once, after its frame source (its pages and frames) is disposed: the
// program is not left at the size of the export's busiest moment.
TEST(VideoExportService, EveryEndingHandsTheFreedMemoryBackAfterTheDispose) {
    enum class End { saved, cancelledInAudio, cancelledInFrames };
    for (End end : {End::saved, End::cancelledInAudio, End::cancelledInFrames}) {
        Rig rig;
        auto cancel = [token = rig.token] { token->cancel(); };
        if (end == End::cancelledInAudio) rig.onProduce = cancel;
        if (end == End::cancelledInFrames)
            rig.onProgress = [cancel](double f, VideoExportPhase p) {
                // The first report above one half is 31/61, so the cancel falls amid the frames,
                // with both the source and the encoder in use.
                if (p == VideoExportPhase::renderingFrames && f > 0.5) cancel();
            };
        if (end == End::saved)
            rig.exportVideo(requestWithNotes());
        else
            EXPECT_THROW(rig.exportVideo(requestWithNotes()), ExportCancelled) << int(end);
        EXPECT_EQ(rig.releases, 1) << int(end);
        EXPECT_EQ(rig.disposedAtRelease, 1) << int(end);
    }
}

TEST(VideoExportService, TheSaveDialogGetsACopyAndADismissalEndsNormally) {
    Rig rig;
    const QString dest = rig.dir.filePath(QStringLiteral("saved.mp4"));
    rig.dialog->answer = dest;
    // The returned path is the encoder's temporary file, not the place the user chose.
    EXPECT_EQ(rig.exportVideo(requestWithNotes()), rig.output());
    EXPECT_EQ(rig.dialog->title, QStringLiteral("Save Exported Video"));
    EXPECT_EQ(rig.dialog->name, QStringLiteral("Etude_1.mp4"));
    EXPECT_EQ(readFile(dest), QByteArray("mp4 bytes"));
    EXPECT_TRUE(QFileInfo::exists(rig.output()));  // the temporary copy stays until the clean-up

    // A new rig's dialog has no answer, so this export is dismissed: it still returns its path and
    // throws nothing.
    Rig dismissed;
    EXPECT_EQ(dismissed.exportVideo(requestWithNotes()), dismissed.output());
    EXPECT_EQ(dismissed.dialog->asked, 1);
}

TEST(VideoExportService, AFailedCopyLeavesNoPartialFile) {
    Rig rig;
    // The folder does not exist, so the copy cannot be written.
    const QString dest = rig.dir.filePath(QStringLiteral("missing-folder/saved.mp4"));
    rig.dialog->answer = dest;
    EXPECT_THROW(rig.exportVideo(requestWithNotes()), VideoExportException);
    EXPECT_FALSE(QFileInfo::exists(dest));
    // The temporary video goes as well, and at once: the clean-up delay here is still a minute.
    EXPECT_FALSE(QFileInfo::exists(rig.output()));
    EXPECT_EQ(rig.source.disposes, 1);
}

TEST(VideoExportService, TheRealTrimmerCutsTheSynthesisedWavWhichGoesAtOnce) {
    // The production trim used below goes through a host channel, which has to be registered
    // first.
    host::registerHostChannels();
    Rig rig;
    rig.cleanupMs = 50;
    const QString wav = rig.dir.filePath(QStringLiteral("melodrift_export_1.wav"));
    writeToneWav(wav);
    rig.audio = ExportedAudio{{wav}, kMimeWav};
    rig.trim = VideoExportDeps::production().trim;
    VideoExportRequest r = requestWithNotes();
    r.trimStart = std::chrono::milliseconds(1000);
    r.trimEnd = std::chrono::milliseconds(3500);
    bool wavGoneWhileRendering = false;
    rig.onProgress = [&](double f, VideoExportPhase p) {
        // With 76 frames this matches 1/76, 2/76 and 3/76, as 4/76 is already above 0.05. The WAV
        // must therefore be gone soon after rendering starts, once the trimmed copy has replaced
        // it.
        if (p == VideoExportPhase::renderingFrames && f > 0 && f < 0.05)
            wavGoneWhileRendering = !QFileInfo::exists(wav);
    };
    rig.exportVideo(r);
    EXPECT_TRUE(wavGoneWhileRendering);
    // first() below needs a path in the list, so a wrong count ends the test here.
    ASSERT_EQ(rig.enc.audio.audioPaths.size(), 1);
    const QString trimmed = rig.enc.audio.audioPaths.first();
    EXPECT_TRUE(trimmed.contains(QStringLiteral("trimmed_export_0_")));
    EXPECT_EQ(rig.enc.audio.mimeType, kMimeMp4);
    // The trimmed copy is still there when the export returns and goes only with the delayed
    // clean-up, which takes the temporary video too.
    EXPECT_TRUE(QFileInfo::exists(trimmed));
    EXPECT_TRUE(waitUntil([&] { return !QFileInfo::exists(trimmed); }, 3000));
    EXPECT_FALSE(QFileInfo::exists(rig.output()));
}

TEST(VideoExportService, AFailingOrEmptyTrimFailsAndRemovesTheWav) {
    const std::function<Task<QVariant>(QVariantMap)> trims[] = {
        [](QVariantMap) -> Task<QVariant> {
            throw PlatformException(QStringLiteral("TRIM_FAILED"), QStringLiteral("bad input"));
            // Never reached, but a co_return is what makes this lambda a coroutine: the exception
            // then travels in the task to whoever awaits it instead of leaving the call itself.
            co_return QVariant();
        },
        [](QVariantMap) -> Task<QVariant> { co_return QString(); },
    };
    for (const auto& trim : trims) {
        Rig rig;
        // Has to exist before the export starts, to catch the line logged for the failed trim.
        LogCapture log;
        const QString wav = rig.dir.filePath(QStringLiteral("melodrift_export_2.wav"));
        writeToneWav(wav);
        rig.audio = ExportedAudio{{wav}, kMimeWav};
        rig.trim = trim;
        VideoExportRequest r = requestWithNotes();
        r.trimStart = std::chrono::milliseconds(0);
        r.trimEnd = std::chrono::milliseconds(1000);
        try {
            rig.exportVideo(r);
            FAIL() << "no error";
        } catch (const VideoExportException& e) {
            EXPECT_EQ(e.message(), kTrimFailedMessage);
        }
        EXPECT_TRUE(
            log.contains(QStringLiteral("[VideoExportService] Failed to trim audio path ")));
        // Removed by the failure itself, as the delayed clean-up is a minute away.
        EXPECT_FALSE(QFileInfo::exists(wav));
        EXPECT_EQ(rig.source.disposes, 1);
        // A failed trim is not a cancel: the source is disposed, but the encoder gets no cancel
        // call.
        EXPECT_EQ(rig.enc.cancels, 0);
    }
}

TEST(VideoExportService, AStoredRecordingIsNeverDeleted) {
    for (bool fails : {false, true}) {
        Rig rig;
        rig.cleanupMs = 10;
        QDir(rig.dir.path()).mkpath(QStringLiteral("audio_imports/rec"));
        // Lies inside the folder that tempDir returns, so being below the temporary folder must
        // not be enough to get a file deleted.
        const QString recording =
            rig.dir.filePath(QStringLiteral("audio_imports/rec/original.mp3"));
        QFile f(recording);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ID3");
        f.close();
        rig.audio = ExportedAudio{{recording}, kMimeMpeg};
        // The failing round breaks off in prepare, so that the error path's clean-up is tried on
        // the recording too.
        if (fails) rig.onPrepare = [] { throw AppError(QStringLiteral("page gone")); };
        VideoExportRequest r = requestWithNotes();
        // A range makes the export trim, with the recording as the input, where a synthesised WAV
        // would be deleted.
        r.trimStart = std::chrono::milliseconds(0);
        r.trimEnd = std::chrono::milliseconds(500);
        if (fails) {
            EXPECT_THROW(rig.exportVideo(r), AppError);
        } else {
            rig.exportVideo(r);
        }
        // The condition never holds, so this simply waits 100 ms, well past the clean-up delay of
        // 10 ms, before looking for the file.
        waitUntil([] { return false; }, 100);
        EXPECT_TRUE(QFileInfo::exists(recording)) << fails;
    }
}

}  // namespace
}  // namespace md
