/*
 * Checks how raw MIDI events become a stream of performed notes. A source is built on an input,
 * listen() hands out a shared stream, and events reach that stream until stopSync(), another
 * listen() or the end of the source closes it. The scripted keyboard shares the fixture's manual
 * clock, so key presses planned for a time happen only while a test advances that clock.
 */
#include <gtest/gtest.h>

#include "features/practice/data/midi_performance_source.h"
#include "features/practice/data/scripted_midi_input.h"
#include "support/test_support.h"

namespace md {
namespace {

class MidiPerformanceSourceTest : public ::testing::Test {
protected:
    // Collects the notes of a stream as they arrive, with the clock time.
    struct Heard {
        std::vector<int> notes;
        std::vector<qint64> at;
        bool closed = false;
    };
    // Connect before sending, since Qt signals are not replayed to late listeners. The lambdas
    // have no context object and so run inside the emit, which makes the clock reading the moment
    // of arrival.
    void follow(const std::shared_ptr<PerformedNoteStream>& stream, Heard& heard) {
        QObject::connect(stream.get(), &PerformedNoteStream::notes,
                         [&heard, this](PerformedNote n) {
                             heard.notes.push_back(n.midi);
                             heard.at.push_back(clock->elapsedMs());
                         });
        QObject::connect(stream.get(), &PerformedNoteStream::closed,
                         [&heard] { heard.closed = true; });
    }

    // Must stay declared before the keyboard, which is built from it: members are initialised in
    // declaration order.
    std::shared_ptr<ManualPracticeClock> clock =
        std::make_shared<ManualPracticeClock>(QDateTime(QDate(2026, 3, 4), QTime(9, 0)));
    ScriptedMidiInput keyboard{clock};
};

// The high half of the status byte selects the event and the low half the channel, so 0x90, 0x9A
// and 0x9F all count as note-ons. Velocity 1 is enough, while velocity 0 means a release and gives
// no note.
TEST_F(MidiPerformanceSourceTest, OnlyNoteOnsWithVelocityBecomeNotes) {
    MidiPerformanceSource source(keyboard);
    auto stream = source.listen();
    Heard heard;
    follow(stream, heard);
    const struct {
        MidiInputEvent event;
        std::optional<int> note;
    } cases[] = {
        {{0x90, 60, 64}, 60}, {{0x9A, 38, 1}, 38},  {{0x9F, 100, 127}, 100}, {{0x90, 61, 0}, {}},
        {{0x80, 62, 40}, {}}, {{0x8A, 62, 0}, {}},  {{0xB0, 64, 127}, {}},   {{0xC0, 5, 0}, {}},
        {{0xE0, 0, 64}, {}},  {{0xA0, 60, 30}, {}}, {{0xD0, 60, 0}, {}},
    };
    // Built from the rows that carry a note, so the comparison checks order as well as content,
    // and a stray note from another row would show up as an extra entry.
    std::vector<int> expected;
    for (const auto& c : cases) {
        keyboard.send(c.event);
        if (c.note) expected.push_back(*c.note);
    }
    EXPECT_EQ(heard.notes, expected);
    EXPECT_GE(keyboard.startCalls(), 1);
}

// Event times are clock positions, not delays from the previous event. The first advance stops at
// 300 and reaches only the key at 250; the second runs to 600 and passes the two at 500. The
// recorded times are 250 and 500, not 300 and 600, so each event fires at its own moment.
TEST_F(MidiPerformanceSourceTest, ScriptedKeyboardPlaysOnTheClock) {
    MidiPerformanceSource source(keyboard);
    auto stream = source.listen();
    Heard heard;
    follow(stream, heard);
    keyboard.noteOnAt(250, 60);
    keyboard.noteOffAt(400, 60);
    keyboard.noteOnAt(500, 64, 80, 3);
    keyboard.noteOnAt(500, 67, 0);  // a release written as a note-on
    clock->advance(300);
    EXPECT_EQ(heard.notes, std::vector<int>{60});
    clock->advance(300);
    EXPECT_EQ(heard.notes, (std::vector<int>{60, 64}));
    EXPECT_EQ(heard.at, (std::vector<qint64>{250, 500}));
}

TEST_F(MidiPerformanceSourceTest, NothingBeforeListenOrAfterStop) {
    MidiPerformanceSource source(keyboard);
    keyboard.send({0x90, 60, 90});  // before listening: lost
    auto stream = source.listen();
    Heard heard;
    follow(stream, heard);
    keyboard.send({0x90, 62, 90});
    // Takes effect before it returns: the stream is already closed on the next line, with no event
    // loop run in between.
    source.stopSync();
    EXPECT_TRUE(stream->isClosed());
    EXPECT_TRUE(heard.closed);
    EXPECT_FALSE(source.isRunning());
    keyboard.send({0x90, 64, 90});
    stream->add({65});  // a closed stream takes nothing
    EXPECT_EQ(heard.notes, std::vector<int>{62});
}

// A source feeds one stream at a time. The second listen() closes the first stream and starts the
// input again, hence two start calls.
TEST_F(MidiPerformanceSourceTest, ListeningAgainClosesTheEarlierStream) {
    MidiPerformanceSource source(keyboard);
    auto first = source.listen();
    Heard one, two;
    follow(first, one);
    auto second = source.listen();
    follow(second, two);
    EXPECT_TRUE(first->isClosed());
    EXPECT_FALSE(second->isClosed());
    keyboard.send({0x90, 70, 90});
    EXPECT_TRUE(one.notes.empty());
    EXPECT_EQ(two.notes, std::vector<int>{70});
    EXPECT_EQ(keyboard.startCalls(), 2);
}

TEST_F(MidiPerformanceSourceTest, DestroyingTheSourceClosesItsStream) {
    // Declared outside the block so that this shared pointer keeps the stream alive after its
    // source is gone.
    std::shared_ptr<PerformedNoteStream> stream;
    {
        MidiPerformanceSource source(keyboard);
        stream = source.listen();
    }
    EXPECT_TRUE(stream->isClosed());
    keyboard.send({0x90, 60, 90});  // no listener left to call into
}

TEST_F(MidiPerformanceSourceTest, ConnectedDevicesAndSetupChanges) {
    int changes = 0;
    QObject::connect(&keyboard, &MidiInput::setupChanged, [&changes] { ++changes; });
    EXPECT_TRUE(keyboard.connectedIds().isEmpty());
    keyboard.setConnected({QStringLiteral("virtual-1")});
    EXPECT_EQ(keyboard.connectedIds(), QSet<QString>{QStringLiteral("virtual-1")});
    test::run(keyboard.start());
    // One change comes from setConnected() and one from start().
    EXPECT_EQ(changes, 2);
    // The process-wide input stays inert until a device service installs itself.
    EXPECT_TRUE(MidiInput::instance().connectedIds().isEmpty());
}

}  // namespace
}  // namespace md
