// The reader of a scanned score: its running state per part and per measure
// pass, shared by the pieces that read the measures and the notes.
#pragma once
#include <pugixml.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "features/playback/timeline/measure_marks.h"
#include "features/playback/timeline/midi_generator.h"
#include "features/playback/timeline/musicxml_document_scan.h"
#include "features/playback/timeline/musicxml_note_facts.h"
#include "features/playback/timeline/note_event.h"
#include "features/playback/timeline/number_reading.h"
#include "features/playback/timeline/tempo_marking.h"
#include "features/playback/timeline/xml_lookup.h"

namespace md::musicxml_internal {

using numbers::roundToInt;
using numbers::toInt;
using numbers::toNumber;

// Extra seconds held by fermatas of one measure pass, by position.
struct FermataTable {
    std::vector<std::pair<int64_t, double>> entries;
    double getDelaySec(int64_t pos) const {
        double d = 0;
        for (const auto& [p, extra] : entries)
            if (p < pos) d += extra;
        return d;
    }
    void hold(int64_t at, double secs) {
        for (auto& [p, extra] : entries)
            if (p == at) {
                if (secs > extra) extra = secs;
                return;
            }
        if (secs > 0) entries.emplace_back(at, secs);
    }
    double total() const {
        double d = 0;
        for (const auto& e : entries) d += e.second;
        return d;
    }
};

// Thrown when the timeline is full; ends the reading of every part.
struct TimelineFull {};

class ScoreReader {
public:
    ScoreReader(int bpm, int semitoneOffset, std::vector<NoteEvent>& out)
        : bpm_(bpm), offset_(semitoneOffset), events_(out) {}

    void read(const DocumentFacts& doc);

    bool full() const { return full_; }
    // Tempo marks read outside the range a score can mean, in playing order,
    // and the first of them.
    int marksHeld() const { return marksHeld_; }
    double firstMarkHeld() const { return firstMarkHeld_; }
    int firstMarkHeldMeasure() const { return firstMarkHeldMeasure_; }

private:
    // Per part.
    int divisions_ = 1;
    int velocity_ = 90;
    double tempo_ = 120;
    double sum_ = 0;
    int fifths_ = 0;
    std::string mode_;
    std::vector<WedgeSpan> spans_;
    std::optional<WedgeSpan> openWedge_;
    std::unordered_map<std::string, size_t> ties_;
    // Per measure pass.
    int64_t pos_ = 0, reach_ = 0, chordPos_ = 0;
    int chordIndex_ = 0;
    int measureIndex_ = 0;
    FermataTable fermatas_;
    double spq_ = 0.5;
    int eventBpm_ = 120;

    int bpm_;
    int offset_;
    std::vector<NoteEvent>& events_;
    double baseTempo_ = 120;
    int docFifths_ = 0;
    std::string docMode_ = "major";
    std::string scratch_;
    // Shared by all parts and passes of the score.
    size_t ornamentBudget_ = MidiGenerator::kMaxOrnamentEvents;
    bool ornamentsCapped_ = false;
    bool full_ = false;
    int marksHeld_ = 0;
    double firstMarkHeld_ = 0;
    int firstMarkHeldMeasure_ = 0;

    double bounded(double mark) {
        const double held = boundedTempoMark(mark);
        if (held != mark && marksHeld_++ == 0) {
            firstMarkHeld_ = mark;
            firstMarkHeldMeasure_ = measureIndex_;
        }
        return held;
    }

    void add(NoteEvent e) {
        if (events_.size() >= MidiGenerator::kMaxEvents) throw TimelineFull{};
        events_.push_back(std::move(e));
    }

    void retime() {
        const double effective = bpm_ / baseTempo_ * tempo_;
        spq_ = 60.0 / effective;
        eventBpm_ = roundToInt(effective);
    }
    double timeAt(int64_t p) const {
        return sum_ + fermatas_.getDelaySec(p) + double(p) / divisions_ * spq_;
    }

    void readPart(const PartFacts& part);
    void readMeasure(pugi::xml_node measure, const MeasureMarks& marks, int index);

    int durationOf(pugi::xml_node element) {
        pugi::xml_node d = xml::child(element, "duration");
        return d ? toInt(xml::text(d, scratch_)).value_or(0) : 0;
    }

    void readWedges(pugi::xml_node element);
    NoteEvent makeEvent(int midi, double duration, double start) const;
    void applyFermata(const NoteFacts& f, double& secs, int64_t at);
    void readNoteElement(pugi::xml_node note);
    void advance(int64_t end, int64_t newReach);
};

}  // namespace md::musicxml_internal
