// What practice needs of the MIDI device service: start it, hear its channel
// messages and its setup changes, and ask which devices are connected. The
// device service implements this and installs itself; until then practice
// runs on an inert input that never sends anything.
#pragma once
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>

#include "core/async.h"
#include "features/playback/midi_input/midi_input_event.h"

namespace md {

class MidiInput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Connects wired devices and subscribes to them the first time; every
    // call refreshes the connected ids and then signals setupChanged. Never
    // throws; callers need not await it.
    virtual Task<> start() = 0;
    // Empty: no keyboard connected.
    virtual QSet<QString> connectedIds() const = 0;

    // The process-wide input: the installed service, or an inert one.
    static MidiInput& instance();
    static void install(std::shared_ptr<MidiInput> input);

Q_SIGNALS:
    void events(md::MidiInputEvent event);
    void setupChanged();
};

}  // namespace md
