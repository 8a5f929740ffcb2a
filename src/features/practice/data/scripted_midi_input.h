// A virtual keyboard for tests: channel messages sent at chosen times of a
// practice clock, and a connected-device list set by hand.
#pragma once
#include <memory>
#include <vector>

#include "features/practice/data/midi_input.h"
#include "features/practice/data/practice_clock.h"

namespace md {

class ScriptedMidiInput final : public MidiInput {
public:
    explicit ScriptedMidiInput(std::shared_ptr<PracticeClock> clock);
    ~ScriptedMidiInput() override;

    Task<> start() override;
    QSet<QString> connectedIds() const override { return connected_; }
    int startCalls() const { return startCalls_; }
    // Who still hears the played notes.
    int listeners() const { return receivers(SIGNAL(events(md::MidiInputEvent))); }

    void setConnected(QSet<QString> ids);
    // Sends now.
    void send(MidiInputEvent event);
    // Sends `atMs` milliseconds of clock time from now.
    void sendAt(int atMs, MidiInputEvent event);
    void noteOnAt(int atMs, int note, int velocity = 90, int channel = 0);
    void noteOffAt(int atMs, int note, int channel = 0);

private:
    std::shared_ptr<PracticeClock> clock_;
    QSet<QString> connected_;
    int startCalls_ = 0;
    std::vector<std::unique_ptr<ClockTimer>> pending_;
};

}  // namespace md
