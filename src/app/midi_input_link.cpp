#include "app/midi_input_link.h"

#include "features/playback/midi_input/midi_input_service.h"
#include "features/practice/data/midi_input.h"

namespace md {
namespace {

class MidiInputServiceLink final : public MidiInput {
public:
    MidiInputServiceLink() {
        MidiInputService& service = MidiInputService::instance();
        QObject::connect(&service, &MidiInputService::events, this, &MidiInput::events);
        QObject::connect(&service, &MidiInputService::setupChanged, this, &MidiInput::setupChanged);
    }
    Task<> start() override { co_await MidiInputService::instance().start(); }
    QSet<QString> connectedIds() const override {
        return MidiInputService::instance().connectedIds();
    }
};

}  // namespace

void installMidiInputLink() { MidiInput::install(std::make_shared<MidiInputServiceLink>()); }

}  // namespace md
