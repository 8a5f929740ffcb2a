/*
 * Plays the part of a MIDI device by emitting the same signals, with delayed messages driven by
 * the clock it is given.
 */
#include "features/practice/data/scripted_midi_input.h"

namespace md {

ScriptedMidiInput::ScriptedMidiInput(std::shared_ptr<PracticeClock> clock)
    : clock_(std::move(clock)) {}
ScriptedMidiInput::~ScriptedMidiInput() = default;

Task<> ScriptedMidiInput::start() {
    ++startCalls_;
    Q_EMIT setupChanged();
    co_return;
}

void ScriptedMidiInput::setConnected(QSet<QString> ids) {
    connected_ = std::move(ids);
    Q_EMIT setupChanged();
}

void ScriptedMidiInput::send(MidiInputEvent event) {
    Q_EMIT events(event);
}

void ScriptedMidiInput::sendAt(int atMs, MidiInputEvent event) {
    // The handle must be kept, as dropping it would cancel the message; destroying this input
    // cancels those still waiting.
    pending_.push_back(clock_->after(atMs, [this, event] { send(event); }));
}

void ScriptedMidiInput::noteOnAt(int atMs, int note, int velocity, int channel) {
    // Channels count from 0 and wrap at 16: channel 2 gives status 0x92.
    sendAt(atMs, {0x90 | (channel & 0x0F), note, velocity});
}

void ScriptedMidiInput::noteOffAt(int atMs, int note, int channel) {
    sendAt(atMs, {0x80 | (channel & 0x0F), note, 0});
}

}  // namespace md
