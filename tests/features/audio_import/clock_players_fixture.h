// Audio players on a test clock: each source lasts as long as the test says,
// positions move only when the test advances them, and reaching the end
// completes the player as a real one would.
#pragma once
#include <QFile>
#include <QList>
#include <QString>

#include "core/errors.h"
#include "features/playback/audio_player.h"
#include "features/playback/pcm_decoder.h"
#include "jobs/manual_timer_fixture.h"

namespace md::test {

class ClockPlayers final : public AudioPlayerFactory {
public:
    struct Player final : AudioPlayer {
        ClockPlayers* owner = nullptr;
        QString source;
        qint64 duration = 0;
        qint64 position = 0;
        bool playing = false;
        QList<qint64> seeks;
        std::function<void()> completed;

        Task<> setSource(QString path) override {
            source = path;
            if (!QFile::exists(path) || owner->failSources)
                throw AppError(QStringLiteral("cannot open ") + path);
            if (owner->tooLong) throw RecordingTooLongError(QStringLiteral("too long to play"));
            duration = owner->durationMs;
            co_return;
        }
        void play() override { playing = true; }
        void pause() override { playing = false; }
        void stop() override {
            playing = false;
            position = 0;
        }
        void seek(qint64 ms) override {
            seeks.append(ms);
            position = ms;
        }
        void setSpeed(double) override {}
        void setOnCompleted(std::function<void()> cb) override { completed = std::move(cb); }
        qint64 durationMs() const override { return duration; }
        qint64 positionMs() const override { return position; }
    };

    std::unique_ptr<AudioPlayer> create() override {
        auto p = std::make_unique<Player>();
        p->owner = this;
        made.append(p.get());
        return p;
    }
    void atomically(const std::function<void()>& changes) override {
        ++atomicChanges;
        changes();
    }

    // Moves every playing player and the clock forward in 10 ms steps.
    void advance(ManualTimerSource& clock, int ms) {
        for (int t = 0; t < ms; t += 10) {
            for (Player* p : made) {
                if (!p->playing) continue;
                p->position = std::min(p->duration, p->position + 10);
                if (p->position >= p->duration) {
                    p->playing = false;
                    if (p->completed) p->completed();
                }
            }
            clock.advance(std::chrono::milliseconds(10));
        }
    }

    qint64 durationMs = 10000;
    bool failSources = false;
    bool tooLong = false;  // sources refused as decoders refuse overlong recordings
    int atomicChanges = 0;
    QList<Player*> made;  // valid while the cropper lives
};

}  // namespace md::test
