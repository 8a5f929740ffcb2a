#include "app/midi_input_link.h"

#include <QPointer>
#include <QTimer>

#include "features/playback/midi_input/midi_input_service.h"
#include "features/practice/data/midi_input.h"

namespace md {
namespace {

class MidiInputServiceLink final : public MidiInput {
public:
    explicit MidiInputServiceLink(MidiInputService& service) : service_(service) {
        QObject::connect(&service, &MidiInputService::events, this, &MidiInput::events);
        QObject::connect(&service, &MidiInputService::setupChanged, this, &MidiInput::setupChanged);
    }
    Task<> start() override { co_await service_.start(); }
    QSet<QString> connectedIds() const override { return service_.connectedIds(); }

private:
    MidiInputService& service_;
};

}  // namespace

void installMidiInputLink() {
    installMidiInputLink(MidiInputService::instance());
}

void installMidiInputLink(MidiInputService& service) {
    MidiInput::install(std::make_shared<MidiInputServiceLink>(service));
    // A keyboard plugged in before any screen asks for one is heard at once;
    // the service watches for new ports from its first start on.
    QTimer::singleShot(0, &service, [s = QPointer<MidiInputService>(&service)] {
        if (s) fireAndForget(s->start(), "MidiInput");
    });
}

}  // namespace md
