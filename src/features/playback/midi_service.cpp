/*
 * Passes playback requests to the one backend it owns, adjusting values on the way: velocities are
 * scaled, instruments become program numbers and patches are clamped.
 */
#include "features/playback/midi_service.h"

#include <algorithm>
#include <cmath>

namespace md {

MidiService& MidiService::instance() {
    static MidiService service(createBackend());
    return service;
}

MidiService::MidiService(std::unique_ptr<MidiBackend> backend) : backend_(std::move(backend)) {}

Task<> MidiService::init() {
    auto task = backend_->init(QString::fromLatin1(kSoundFontAsset));
    co_await std::move(task);
}

bool MidiService::isReady() const { return backend_->isReady(); }

int MidiService::scaledVelocity(int velocity) {
    // The SoundFont's piano is quiet at score velocities; lift them by a third.
    const auto scaled = static_cast<int>(std::lround(velocity * 1.35));
    // 64 becomes 86 (86.4 rounded), while 95 gives 128 and is held at 127. The lower bound turns 0
    // into 1, so playNote() never sends a velocity of 0.
    return std::clamp(scaled, 1, 127);
}

void MidiService::playNote(int note, int velocity) { backend_->playNote(note, scaledVelocity(velocity)); }
void MidiService::stopNote(int note) { backend_->stopNote(note); }
void MidiService::stopAll() { backend_->stopAll(); }
void MidiService::setInstrument(Instrument instrument) {
    backend_->setInstrument(gmProgram(instrument));
}
void MidiService::setPatch(int program) { backend_->setInstrument(std::clamp(program, 0, 127)); }

}  // namespace md
