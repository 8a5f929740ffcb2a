/*
 * Holds the single process-wide input behind a function-local static, created inert on first use
 * and replaced by install().
 */
#include "features/practice/data/midi_input.h"

namespace md {

namespace {

class InertMidiInput final : public MidiInput {
public:
    Task<> start() override {
        Q_EMIT setupChanged();
        co_return;
    }
    QSet<QString> connectedIds() const override { return {}; }
};

std::shared_ptr<MidiInput>& installed() {
    static std::shared_ptr<MidiInput> input = std::make_shared<InertMidiInput>();
    return input;
}

}  // namespace

MidiInput& MidiInput::instance() {
    return *installed();
}

void MidiInput::install(std::shared_ptr<MidiInput> input) {
    // A null pointer is ignored, so instance() has an object to dereference.
    if (input) installed() = std::move(input);
}

}  // namespace md
