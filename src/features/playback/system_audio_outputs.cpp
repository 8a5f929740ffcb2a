/*
 * Reports the system's audio outputs by id, asking Qt afresh on each call, and passes on its
 * signal when the list changes.
 */
#include <QAudioDevice>
#include <QMediaDevices>

#include "features/playback/audio_outputs.h"

namespace md {
namespace {

class SystemAudioOutputs final : public AudioOutputs {
public:
    SystemAudioOutputs() {
        QObject::connect(&devices_, &QMediaDevices::audioOutputsChanged, this,
                         &AudioOutputs::changed);
    }
    QByteArray defaultId() const override { return QMediaDevices::defaultAudioOutput().id(); }
    QList<QByteArray> ids() const override {
        QList<QByteArray> out;
        for (const QAudioDevice& d : QMediaDevices::audioOutputs()) out.append(d.id());
        return out;
    }

private:
    // The queries are static; this instance is held because the change signal needs a living
    // sender.
    QMediaDevices devices_;
};

}  // namespace

std::unique_ptr<AudioOutputs> makeSystemAudioOutputs() {
    return std::make_unique<SystemAudioOutputs>();
}

}  // namespace md
