/*
 * Plays any number of tracks through one shared mixer, which a sink pulls from, or a 20 ms timer
 * when no device can be opened. Factory and players share the Output, so it lives until the last
 * of them is gone. The output is opened by play(), not by creating a player, and each play()
 * checks whether it is still the right one. The end of a track is found by polling, because the
 * mixer ends it on the audio thread.
 */
#include "features/playback/mixer_audio_player.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QTimer>

#include "core/log.h"
#include "features/playback/pcm_decoder.h"
#include "features/playback/pcm_mixer.h"
#include "features/playback/silent_pull.h"

namespace md {

struct MixerPlayerFactory::Output {
    QString component;
    bool withOutput = true;
    SpeedChange speedChange = SpeedChange::keepsPitch;
    PcmMixer mixer{44100};
    std::unique_ptr<QAudioSink> sink;
    std::unique_ptr<QTimer> silentClock;  // pulls the mix when no device plays it
    std::unique_ptr<SilentPull> silentPull;
    QElapsedTimer sinceStart;
    bool started = false;

    QByteArray deviceId;  // the output the sink plays to
    bool silentLogged = false;

    // Opens the sink on the default output at the first play, and again on
    // a later play when the default has changed or the sink has failed
    // (the output it played to went away).
    void ensureStarted() {
        if (!withOutput) return;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (started) {
            const QAudio::Error error = sink ? sink->error() : QAudio::NoError;
            // An underrun is only a gap in the sound, so the sink is kept. After a silent start
            // there is no sink and thus no error, and a new attempt waits until the default
            // device's id changes.
            const bool failed = error != QAudio::NoError && error != QAudio::UnderrunError;
            if (!failed && device.id() == deviceId) return;
        }
        started = true;
        // The old sink goes before a new one starts, so that two never pull from the same mixer.
        sink.reset();
        deviceId = device.id();
        QAudioFormat format;
        format.setSampleRate(mixer.sampleRate());
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isNull() && device.isFormatSupported(format)) {
            sink = std::make_unique<QAudioSink>(device, format);
            // About 45 ms: short enough that starts and seeks feel immediate.
            sink->setBufferSize(mixer.sampleRate() / 22 * 4);
            sink->start(&mixer);
            if (sink->error() == QAudio::NoError) {
                // A real device now pulls the mix. Left running, the silent clock would pull it as
                // well and the tracks would advance too fast.
                silentClock.reset();
                silentPull.reset();
                return;
            }
            sink.reset();
        }
        if (!silentLogged) log::write(component, QStringLiteral("no audio output; audio plays silently"));
        silentLogged = true;
        // A clock left from an earlier failed attempt goes on, so its time base is not reset under
        // tracks that are playing.
        if (silentClock) return;
        sinceStart.start();
        silentPull = std::make_unique<SilentPull>(
            mixer, [this] { return std::int64_t(sinceStart.nsecsElapsed() / 1000); });
        silentClock = std::make_unique<QTimer>();
        QObject::connect(silentClock.get(), &QTimer::timeout, [this] { silentPull->pull(); });
        silentClock->start(20);
    }
};

namespace {

class MixerAudioPlayer final : public AudioPlayer {
public:
    explicit MixerAudioPlayer(std::shared_ptr<MixerPlayerFactory::Output> out) : out_(std::move(out)) {
        id_ = mixer().addTrack(out_->speedChange);
        // The mixer stops a track at its end on the audio thread; the UI
        // thread notices within one interval.
        endWatch_.setInterval(40);
        QObject::connect(&endWatch_, &QTimer::timeout, [this] {
            if (mixer().isPlaying(id_)) return;
            // Stopped before the callback, so an end is reported once and the callback may call
            // play(), which starts the watch again.
            endWatch_.stop();
            if (onCompleted_) onCompleted_();
        });
    }
    ~MixerAudioPlayer() override { mixer().removeTrack(id_); }

    Task<> setSource(QString path) override {
        const int rate = mixer().sampleRate();
        // Decoding runs in the background with copies of path and rate. If it fails, the lines
        // below are not reached and the previous source and duration stay.
        auto decode = inBackground([path, rate] { return decodeToStereoPcm(path, rate); });
        auto pcm = co_await std::move(decode);
        // The samples are interleaved stereo: 88200 of them are 44100 frames, which durationMs()
        // gives as 1000 ms at 44100 Hz.
        frames_ = qint64(pcm.size() / 2);
        mixer().setPcm(id_, std::make_shared<const std::vector<std::int16_t>>(std::move(pcm)));
    }
    qint64 durationMs() const override { return frames_ * 1000 / out_->mixer.sampleRate(); }
    qint64 positionMs() const override {
        return qint64(out_->mixer.positionFrames(id_) * 1000.0 / out_->mixer.sampleRate());
    }
    void play() override {
        out_->ensureStarted();
        mixer().play(id_);
        // The watch starts only here, and only with a callback set, so setOnCompleted() belongs
        // before play().
        if (onCompleted_) endWatch_.start();
    }
    void pause() override {
        // A paused track also reads as not playing; with the watch still running, the pause would
        // be reported as the end.
        endWatch_.stop();
        mixer().pause(id_);
    }
    void stop() override {
        endWatch_.stop();
        // One hold of the lock covers both changes, so the audio thread cannot mix between the
        // pause and the rewind.
        QMutexLocker l(&mixer().lock());
        mixer().pause(id_);
        mixer().seekMs(id_, 0);
    }
    void setOnCompleted(std::function<void()> callback) override {
        onCompleted_ = std::move(callback);
        if (!onCompleted_) endWatch_.stop();
    }
    void seek(qint64 ms) override { mixer().seekMs(id_, ms); }
    void setSpeed(double factor) override { mixer().setSpeed(id_, factor); }

private:
    PcmMixer& mixer() { return out_->mixer; }
    std::shared_ptr<MixerPlayerFactory::Output> out_;
    int id_ = 0;
    qint64 frames_ = 0;
    QTimer endWatch_;
    std::function<void()> onCompleted_;
};

}  // namespace

MixerPlayerFactory::MixerPlayerFactory(QString component, bool withOutput, SpeedChange speedChange)
    : out_(std::make_shared<Output>()) {
    out_->component = std::move(component);
    out_->withOutput = withOutput;
    out_->speedChange = speedChange;
}
MixerPlayerFactory::~MixerPlayerFactory() = default;

std::unique_ptr<AudioPlayer> MixerPlayerFactory::create() { return std::make_unique<MixerAudioPlayer>(out_); }

void MixerPlayerFactory::atomically(const std::function<void()>& changes) {
    // The changes run on the caller's thread with the mix held up, so they should be short.
    QMutexLocker l(&out_->mixer.lock());
    changes();
}

PcmMixer& MixerPlayerFactory::mixer() { return out_->mixer; }

std::shared_ptr<AudioPlayerFactory> makeMixerPlayerFactory() {
    return std::make_shared<MixerPlayerFactory>(QStringLiteral("Playback"));
}

}  // namespace md
