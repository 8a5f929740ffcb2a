// The score reader's parts and measures: the measure order unfolded, the
// divisions, key and tempo of each pass, directions, wedges, backup and forward.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "features/playback/timeline/musicxml_score_reader.h"
#include "features/playback/timeline/musicxml_tempo_marks.h"
#include "features/playback/timeline/number_reading.h"
#include "features/playback/timeline/tempo_marking.h"
#include "features/playback/timeline/xml_lookup.h"

namespace md::musicxml_internal {
namespace {

std::string lowerTrimmed(std::string_view text) {
    std::string s(numbers::trimmed(text));
    // The cast matters: tolower is undefined for negative char values, which non-ASCII bytes can
    // give.
    for (char& c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

}  // namespace

// The tempo comes from a sound element first, then a metronome mark, then 120. The document's key
// is only a starting value for each part. When the timeline is full the remaining parts are
// skipped, but the events already read stay.
void ScoreReader::read(const DocumentFacts& doc) {
    baseTempo_ = boundedTempoMark(doc.soundTempo.value_or(doc.metronomeTempo.value_or(120.0)));
    if (doc.key) {
        pugi::xml_node f = xml::child(doc.key, "fifths");
        docFifths_ = f ? toInt(xml::text(f, scratch_)).value_or(0) : 0;
        pugi::xml_node m = xml::child(doc.key, "mode");
        docMode_ = m ? lowerTrimmed(xml::text(m, scratch_)) : std::string("major");
    }
    for (const PartFacts& part : doc.parts) {
        try {
            readPart(part);
        } catch (const TimelineFull&) {
            full_ = true;
            break;
        }
    }
}

// Resets the running state so that nothing carries over from the previous part. events_ keeps
// growing across parts, which is why first marks where this part's notes begin.
void ScoreReader::readPart(const PartFacts& part) {
    divisions_ = 1;
    velocity_ = 90;
    tempo_ = baseTempo_;
    sum_ = 0;
    fifths_ = docFifths_;
    mode_ = docMode_;
    spans_.clear();
    openWedge_.reset();
    ties_.clear();

    const std::vector<int> order = unfoldMeasureOrder(part.marks);
    const size_t first = events_.size();
    try {
        for (int index : order)
            readMeasure(part.measures[size_t(index)], part.marks[size_t(index)], index);
    } catch (const TimelineFull&) {
        // The hairpins closed so far are still applied to the notes already read; the rethrow then
        // lets read stop the other parts.
        MidiGenerator::_applyWedges(events_, first, spans_);
        throw;
    }
    MidiGenerator::_applyWedges(events_, first, spans_);
}

// Runs once for every time the measure is played. Divisions, key, tempo and velocity persist from
// the measure played before, which after a repeat need not be the one printed before.
void ScoreReader::readMeasure(pugi::xml_node measure, const MeasureMarks& marks, int index) {
    measureIndex_ = index;
    if (marks.divisions)
        if (auto d = toInt(xml::text(marks.divisions, scratch_))) divisions_ = std::max(1, *d);
    if (marks.key) {
        if (pugi::xml_node f = xml::child(marks.key, "fifths"))
            if (auto v = toInt(xml::text(f, scratch_))) fifths_ = *v;
        if (pugi::xml_node m = xml::child(marks.key, "mode"))
            mode_ = lowerTrimmed(xml::text(m, scratch_));
    }
    pos_ = reach_ = chordPos_ = 0;
    chordIndex_ = 0;
    fermatas_.entries.clear();

    for (pugi::xml_node c = measure.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        retime();
        const char* name = c.name();
        if (std::strcmp(name, "note") == 0) {
            readNoteElement(c);
        } else if (std::strcmp(name, "direction") == 0 || std::strcmp(name, "sound") == 0) {
            if (auto t = readTempo(c, scratch_)) {
                tempo_ = bounded(*t);
                retime();
            }
            if (auto v = MidiGenerator::_parseDynamicsFromElement(c)) velocity_ = *v;
            readWedges(c);
        } else if (std::strcmp(name, "backup") == 0) {
            // A backup longer than the way already covered stops at the measure's start: from 8, a
            // backup of 12 gives 0. reach_ stays as it was.
            pos_ = std::max<int64_t>(0, pos_ - durationOf(c));
        } else if (std::strcmp(name, "forward") == 0) {
            pos_ += durationOf(c);
            reach_ = std::max(reach_, pos_);
        }
    }
    retime();
    // Uses the furthest point reached, since a backup can leave pos_ earlier. A reach_ of 16 with
    // divisions_ 4 and spq_ 0.5 adds 2.0, plus the fermatas' total.
    sum_ += double(reach_) / divisions_ * spq_ + fermatas_.total();
}

void ScoreReader::readWedges(pugi::xml_node element) {
    // Every "wedge" descendant, in document order.
    pugi::xml_node cur = element.first_child();
    while (cur) {
        if (xml::is(cur, "wedge")) {
            const double t = timeAt(pos_);
            const char* type = cur.attribute("type").value();
            if (std::strcmp(type, "crescendo") == 0 || std::strcmp(type, "diminuendo") == 0) {
                // A new start replaces a wedge still open, which is then never recorded.
                // openWedge_ outlives the call, so the stop may come in a later measure of the
                // part.
                openWedge_ = WedgeSpan{t, t, type};
            } else if (std::strcmp(type, "stop") == 0 && openWedge_) {
                openWedge_->stop = t;
                spans_.push_back(*openWedge_);
                openWedge_.reset();
            }
        }
        if (cur.first_child()) {
            cur = cur.first_child();
            continue;
        }
        // Climbing ends at the element itself, so its siblings are left to readMeasure.
        while (cur && !cur.next_sibling()) {
            cur = cur.parent();
            if (cur == element) cur = {};
        }
        if (cur) cur = cur.next_sibling();
    }
}

}  // namespace md::musicxml_internal
