// Players that only write down what they are asked: the sources loaded and
// the plays. With `fail` set, loading throws `failure`.
#pragma once
#include <QStringList>
#include <memory>

#include "core/errors.h"
#include "features/playback/audio_player.h"

namespace md::test {

struct SoundLog {
    QStringList sources;
    int plays = 0;
    bool fail = false;
    QString failure = QStringLiteral("no audio output");
};

class LoggedPlayer final : public AudioPlayer {
public:
    explicit LoggedPlayer(std::shared_ptr<SoundLog> log) : log_(std::move(log)) {}
    Task<> setSource(QString path) override {
        log_->sources.append(path);
        if (log_->fail) throw AppError(log_->failure);
        co_return;
    }
    void play() override { ++log_->plays; }
    void pause() override {}
    void stop() override {}
    void seek(qint64) override {}
    void setSpeed(double) override {}

private:
    std::shared_ptr<SoundLog> log_;
};

class LoggedPlayers final : public AudioPlayerFactory {
public:
    std::shared_ptr<SoundLog> log = std::make_shared<SoundLog>();
    std::unique_ptr<AudioPlayer> create() override { return std::make_unique<LoggedPlayer>(log); }
};

}  // namespace md::test
