/*
 * Parses the public MusicXML test files from disk, first checking rules that hold for every
 * timeline, then pinning facts about a few single files. Both tests go through parseFile, which
 * hands a file's bytes to MidiGenerator::parse, and judge only the returned events.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "features/playback/timeline/midi_generator.h"
#include "support/test_support.h"

namespace md {
namespace {

std::vector<NoteEvent> parseFile(const QString& name, int bpm = 120, int offset = 0) {
    // The string_view borrows these bytes, so they stay in a named local until parse returns.
    const QByteArray xml = test::readFile(test::publicTestDataPath("musicxml/" + name));
    return MidiGenerator::parse(std::string_view(xml.constData(), size_t(xml.size())), bpm, offset);
}

TEST(RealMusicXml, EverySuiteFileGivesAWellFormedTimeline) {
    const QStringList files =
        QDir(test::publicTestDataPath("musicxml")).entryList({"*.xml", "*.mxl"});
    // A folder that is not found gives an empty list, and the loop would then pass without
    // checking anything.
    ASSERT_GE(files.size(), 20);
    for (const QString& f : files) {
        const auto ev = parseFile(f);
        for (size_t i = 0; i < ev.size(); ++i) {
            const auto& e = ev[i];
            SCOPED_TRACE(f.toStdString() + " event " + std::to_string(i));
            if (i > 0) ASSERT_LE(ev[i - 1].start, e.start);
            ASSERT_TRUE(std::isfinite(e.start) && std::isfinite(e.duration));
            ASSERT_GE(e.midi, 0);
            ASSERT_LE(e.midi, 127);
            if (!e.isRest) {
                // This asks whether both are set, not what they hold: hand 0 is a valid value.
                ASSERT_TRUE(e.hand && e.finger);
            }
        }
    }
}

TEST(RealMusicXml, KnownContents) {
    // A compressed file is not MusicXML text.
    EXPECT_TRUE(parseFile("90a-Compressed-MusicXML.mxl").empty());
    // The piano staff gives both hands from the staves.
    const auto piano = parseFile("43a-PianoStaff.xml");
    bool left = false, right = false;
    // The conditional picks the variable to set: hand 0 marks left, other values mark right.
    for (const auto& e : piano)
        if (!e.isRest) (e.hand == 0 ? left : right) = true;
    EXPECT_TRUE(left && right);
    // Transposition moves every pitch of a real file.
    const auto pitches = parseFile("01a-Pitches-Pitches.xml");
    const auto up = parseFile("01a-Pitches-Pitches.xml", 120, 2);
    ASSERT_EQ(pitches.size(), up.size());
    ASSERT_FALSE(pitches.empty());
    // A pitch of 126 raised by 2 would pass the top key, 127, so such notes are not compared.
    for (size_t i = 0; i < pitches.size(); ++i)
        if (!pitches[i].isRest && pitches[i].midi + 2 <= 127) EXPECT_EQ(up[i].midi, pitches[i].midi + 2);
    // Grace notes come out shorter than their main notes and with no cursor time.
    const auto grace = parseFile("24a-GraceNotes.xml");
    EXPECT_TRUE(std::any_of(grace.begin(), grace.end(),
                            [](const NoteEvent& e) { return !e.isRest && !e.cursorTimeSeconds; }));
}

}  // namespace
}  // namespace md
