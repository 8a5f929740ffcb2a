// A recorder that writes a fixture M4A where it is asked to record, and
// counts its stops.
#pragma once
#include <QByteArray>
#include <QFile>
#include <functional>
#include <optional>

#include "features/audio_import/data/recording/recorder.h"

namespace md::test {

class FixtureRecorder final : public Recorder {
public:
    bool granted = true;
    int stops = 0;
    QString path;
    std::function<void(double)> amplitude;
    Task<bool> hasPermission() override { co_return bool(granted); }
    Task<> start(QString p) override {
        path = p;
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray("\0\0\0\x18", 4) + "ftypM4A recording");
        co_return;
    }
    void setOnAmplitude(std::function<void(double)> cb) override { amplitude = std::move(cb); }
    Task<std::optional<QString>> stop() override {
        ++stops;
        co_return std::optional<QString>(path);
    }
};

}  // namespace md::test
