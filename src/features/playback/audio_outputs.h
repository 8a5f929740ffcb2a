// The audio outputs the system offers, as the audio session follows them:
// their ids, the default one and a signal when either changes. The system's
// list comes from Qt Multimedia; tests hand in a fake.
#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <memory>

namespace md {

class AudioOutputs : public QObject {
    Q_OBJECT
public:
    // Empty when the system has no output.
    virtual QByteArray defaultId() const = 0;
    virtual QList<QByteArray> ids() const = 0;
Q_SIGNALS:
    // An output came or went, or another one became the default.
    void changed();
};

std::unique_ptr<AudioOutputs> makeSystemAudioOutputs();

}  // namespace md
