/*
 * Filters raw channel messages into a stream of played notes. Each listen() gets a new stream, and
 * stopSync() cuts the connection and closes it, after which add() drops notes.
 */
#include "features/practice/data/midi_performance_source.h"

namespace md {

void PerformedNoteStream::add(PerformedNote note) {
    if (!closed_) Q_EMIT notes(note);
}

void PerformedNoteStream::close() {
    if (closed_) return;
    closed_ = true;
    Q_EMIT closed();
}

MidiPerformanceSource::MidiPerformanceSource(MidiInput& input) : input_(input) {}

MidiPerformanceSource::~MidiPerformanceSource() {
    stopSync();
}

std::shared_ptr<PerformedNoteStream> MidiPerformanceSource::listen() {
    stopSync();
    auto controller = std::make_shared<PerformedNoteStream>();
    controller_ = controller;
    startedAt_ = std::chrono::steady_clock::now();
    fireAndForget(input_.start(), "MidiPerformanceSource");
    // The stream is the connection's context object, so destroying it also ends the connection.
    subscription_ = QObject::connect(&input_, &MidiInput::events, controller.get(),
                                     [this, stream = controller.get()](MidiInputEvent e) {
                                         if (!startedAt_ || stream->isClosed()) return;
                                         // The mask drops the channel: 0x93 gives 0x90. A note-on
                                         // with velocity 0 is a release in MIDI, hence the test of
                                         // data2.
                                         if ((e.status & 0xF0) != 0x90 || e.data2 < 1) return;
                                         stream->add(PerformedNote{e.data1});
                                     });
    return controller;
}

void MidiPerformanceSource::stopSync() {
    QObject::disconnect(subscription_);
    subscription_ = {};
    if (controller_) controller_->close();
    controller_.reset();
    startedAt_.reset();
}

}  // namespace md
