// Turns the MIDI input's channel messages into the played notes a capture
// judges: note-ons of any channel with a velocity of 1 or more. One source
// per capture; stopSync closes its stream at once.
#pragma once
#include <QMetaObject>
#include <QObject>
#include <chrono>
#include <memory>
#include <optional>

#include "features/practice/data/midi_input.h"
#include "features/practice/data/practice_values.h"

namespace md {

// The notes of one listen; closed by stopSync (no note after that).
class PerformedNoteStream : public QObject {
    Q_OBJECT
public:
    bool isClosed() const { return closed_; }
    void add(PerformedNote note);
    void close();

Q_SIGNALS:
    void notes(md::PerformedNote note);
    void closed();

private:
    bool closed_ = false;
};

class MidiPerformanceSource {
public:
    explicit MidiPerformanceSource(MidiInput& input);
    ~MidiPerformanceSource();
    MidiPerformanceSource(const MidiPerformanceSource&) = delete;
    MidiPerformanceSource& operator=(const MidiPerformanceSource&) = delete;

    // Stops a running listen first, so a source never runs twice.
    std::shared_ptr<PerformedNoteStream> listen();
    void stopSync();
    bool isRunning() const { return startedAt_.has_value(); }

private:
    MidiInput& input_;
    std::shared_ptr<PerformedNoteStream> controller_;
    QMetaObject::Connection subscription_;
    std::optional<std::chrono::steady_clock::time_point> startedAt_;
};

}  // namespace md
