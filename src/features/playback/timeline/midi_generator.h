// Score files to the one playback timeline: MusicXML (partwise) and Standard
// MIDI Files become a fresh list of NoteEvents in seconds, sorted by onset and
// fingered. Stateless and static; safe to call from any thread.
#pragma once
#include <QByteArray>
#include <QString>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "features/playback/timeline/note_event.h"

namespace md {

// A hairpin between two times of the unfolded piece.
struct WedgeSpan {
    double start = 0;
    double stop = 0;
    std::string type;  // "crescendo" or "diminuendo"
};

// One note of an expanded ornament.
struct OrnamentNote {
    double dur = 0;
    int midiNote = 0;
    double start = 0;
    bool operator==(const OrnamentNote&) const = default;
};

enum class MeasureJump { none, daCapo, dalSegno, toCoda, fine };

// What a reading had to leave out, for the reader's caller to pass on.
struct ParseReport {
    bool truncated = false;  // the score unfolded past kMaxEvents; the rest was dropped
    int tempoMarksHeld = 0;  // marks read outside the tempos a score can mean
};

class MidiGenerator {
public:
    // Never fails: malformed text gives an empty list, a failure part-way
    // returns what was read up to it. `bpm` is the tempo of the first mark.
    static std::vector<NoteEvent> parse(std::string_view musicXml, int bpm, int semitoneOffset = 0);
    static std::vector<NoteEvent> parse(const QString& musicXml, int bpm, int semitoneOffset = 0);
    static std::vector<NoteEvent> parse(std::string_view musicXml, int bpm, int semitoneOffset,
                                        ParseReport* report);
    // From a document already parsed (with pugixml's default options).
    static std::vector<NoteEvent> parse(const pugi::xml_document& doc, int bpm, int semitoneOffset,
                                        ParseReport* report = nullptr);

    // Empty list for input that is not a MIDI file; throws MidiReadError for
    // the files whose timing cannot be computed.
    static std::vector<NoteEvent> parseMidiBytes(const QByteArray& bytes, int bpm, int semitoneOffset);
    static std::vector<NoteEvent> parseMidiBytes(std::string_view bytes, int bpm, int semitoneOffset);

    // Measure playing order of one part, as indexes into `measures`.
    static std::vector<int> _unfoldMeasureOrder(const std::vector<pugi::xml_node>& measures);
    static std::optional<int> _backwardRepeatTimes(pugi::xml_node measure);
    static std::optional<std::vector<int>> _endingNumbers(pugi::xml_node measure);
    static MeasureJump _soundJump(pugi::xml_node measure);
    static int _endOfEndingBlock(const std::vector<pugi::xml_node>& measures, int k);

    // Expression steps.
    static std::optional<int> _parseDynamicsFromElement(pugi::xml_node element);
    static void _applyWedges(std::vector<NoteEvent>& events, size_t first,
                             const std::vector<WedgeSpan>& spans);
    static std::optional<std::vector<OrnamentNote>> _expandOrnament(
        const std::vector<pugi::xml_node>& ornaments, int midi, double onset, double duration,
        double spq);
    static std::vector<OrnamentNote> _threeNoteOrnament(int main, int auxiliary, double onset,
                                                        double duration);

    // Longest run an ornament expands to; longer notes get longer strokes.
    static constexpr int kMaxOrnamentNotes = 16384;
    // Most events that ornament runs may add to one score; past it ornamented
    // notes play as written, so a hostile file cannot fill memory.
    static constexpr int kMaxOrnamentEvents = 200000;
    // Most events of one score in all, ornaments included: repeats cannot
    // unfold a small file into more than this; what fits plays.
    static constexpr size_t kMaxEvents = 2000000;
};

}  // namespace md
