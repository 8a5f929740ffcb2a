/*
 * Plugs fake ports into a MidiInputService and follows them through the link to the shared
 * MidiInput that practice listens to. Installing the link must be enough to start watching the
 * ports. JACK and ALSA ports are then connected on arrival, a BLE port is announced but left
 * alone, and bytes sent by a port come out as a parsed event.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/midi_input_link.h"
#include "features/piano_mode/piano_fixture.h"
#include "features/playback/midi_input/midi_input_service.h"
#include "features/practice/data/midi_input.h"
#include "support/test_support.h"

namespace md {
namespace {

class NoKeyboards final : public MidiInput {
public:
    Task<> start() override { co_return; }
    QSet<QString> connectedIds() const override { return {}; }
};

// Waits on a condition that is never true, so the full time passes while events are handled.
void pause(int ms) {
    test::waitUntil([] { return false; }, ms);
}

TEST(MidiInputLink, KeyboardsPluggedInAfterStartUpAreConnectedWithoutAnyScreen) {
    auto ports = std::make_shared<test::FakeDevices>();
    MidiInputService service(ports);
    installMidiInputLink(service);
    MidiInput& input = MidiInput::instance();
    QSignalSpy notices(&input, &MidiInput::setupChanged);
    QSignalSpy played(&input, &MidiInput::events);
    // Nobody asks for MIDI: the start-up alone watches the ports.
    ASSERT_TRUE(test::waitUntil([&] { return ports->setupSubscriptions == 1; }, 2000));
    EXPECT_TRUE(input.connectedIds().isEmpty());

    const struct {
        const char* id;
        const char* type;
        bool connected;
    } cases[] = {{"Walk Keyboard:keys", "JACK", true},
                 {"USB Keys 20:0", "ALSA", true},
                 {"Piano BLE", "BLE", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Counted before plugging in, so the wait below needs a notice caused by this very port.
        const int before = int(notices.count());
        ports->plugIn(QLatin1String(c.id), QLatin1String(c.type));
        ASSERT_TRUE(test::waitUntil([&] { return notices.count() > before; }, 2000));
        // Leaves time for a connection that should not happen, as with the BLE port, to show up.
        pause(20);
        EXPECT_EQ(ports->connects.contains(QLatin1String(c.id)), c.connected);
        EXPECT_EQ(input.connectedIds().contains(QLatin1String(c.id)), c.connected);
    }
    ports->send(QByteArray::fromHex("903c5a"));
    ASSERT_TRUE(test::waitUntil([&] { return played.count() == 1; }, 2000));
    // The three bytes in order: 0x90 is the status, 0x3c is 60 and 0x5a is 90.
    EXPECT_EQ(played.at(0).at(0).value<MidiInputEvent>(), (MidiInputEvent{0x90, 60, 90}));
    // Practice's input outlives this test's service otherwise.
    MidiInput::install(std::make_shared<NoKeyboards>());
}

}  // namespace
}  // namespace md
