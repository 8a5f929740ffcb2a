// The score reader's notes: pitch, hand, articulation and accent, grace notes,
// fermatas, ties, arpeggios and ornaments, each to its events.
#include <QString>
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "core/log.h"
#include "features/playback/timeline/musicxml_score_reader.h"
#include "features/playback/timeline/xml_lookup.h"

namespace md::musicxml_internal {
namespace {

// Gives the semitones above C. Text other than a single capital letter A to G gives 0, so an
// unreadable step plays as C rather than dropping the note.
int stepValue(std::string_view letter) {
    if (letter.size() != 1) return 0;
    switch (letter[0]) {
        case 'C': return 0;
        case 'D': return 2;
        case 'E': return 4;
        case 'F': return 5;
        case 'G': return 7;
        case 'A': return 9;
        case 'B': return 11;
        default: return 0;
    }
}

}  // namespace

// Stamps an event with the measure, tempo and key in force at this moment. The step index stays 0
// here; finishTimeline numbers it once the whole list is sorted.
NoteEvent ScoreReader::makeEvent(int midi, double duration, double start) const {
    NoteEvent e(midi, duration, start, measureIndex_, 0, eventBpm_);
    e.fifths = fifths_;
    e.mode = mode_;
    return e;
}

void ScoreReader::applyFermata(const NoteFacts& f, double& secs, int64_t at) {
    if (!f.fermata) return;
    fermatas_.hold(at, secs);
    secs *= 2;
}

void ScoreReader::readNoteElement(pugi::xml_node note) {
    const NoteFacts f = readNote(note, scratch_);
    chordIndex_ = f.chord ? chordIndex_ + 1 : 0;
    double secs = double(f.len) / divisions_ * spq_;
    const int64_t end = pos_ + f.len;
    const int64_t newReach = std::max(reach_, end);
    // A chord note starts where the note before it did; pos_ has already moved past that note.
    const int64_t at = f.chord ? chordPos_ : pos_;

    if (f.rest) {
        applyFermata(f, secs, at);
        NoteEvent e = makeEvent(0, secs, timeAt(at));
        e.velocity = 0;
        e.isRest = true;
        add(std::move(e));
        if (!f.chord) advance(end, newReach);
        return;
    }
    // A note without a pitch makes no event but still takes its written time, unless it is a chord
    // or grace note.
    if (!f.pitch) {
        if (!f.chord && !f.grace) {
            pos_ = end;
            reach_ = newReach;
        }
        return;
    }

    pugi::xml_node stepNode = xml::child(f.pitch, "step");
    const int step = stepNode ? stepValue(numbers::trimmed(xml::text(stepNode, scratch_))) : 0;
    pugi::xml_node octaveNode = xml::child(f.pitch, "octave");
    const int octave = octaveNode ? toInt(xml::text(octaveNode, scratch_)).value_or(4) : 4;
    pugi::xml_node alterNode = xml::child(f.pitch, "alter");
    const double alter = alterNode ? toNumber(xml::text(alterNode, scratch_)).value_or(0) : 0;
    // The final 12 puts C4 on 60: 4 * 12 + 0 + 12. An A flat in octave 4 with an offset of 2 gives
    // 48 + 9 - 1 + 2 + 12 = 70.
    const double rawMidi = octave * 12.0 + step + std::round(alter) + offset_ + 12;
    const int midi = int(std::clamp(rawMidi, 0.0, 127.0));

    std::optional<int> hand;
    if (f.staff)
        if (auto s = toInt(xml::text(f.staff, scratch_))) hand = *s <= 1 ? 1 : 0;

    // Shortens only what sounds. The position moves by the written length in ticks, so the next
    // note keeps its place.
    if (f.staccatissimo) secs *= 0.33;
    else if (f.staccato) secs *= 0.5;
    else if (f.detachedLegato) secs *= 0.75;
    double v = velocity_;
    if (f.strongAccent) v *= 1.4;
    else if (f.accent) v *= 1.25;
    const int noteVelocity = std::clamp(roundToInt(v), 0, 127);

    auto finish = [&](NoteEvent e) {
        e.velocity = noteVelocity;
        e.hand = hand;
        e.finger = f.finger;
        return e;
    };

    if (f.grace) {
        // A grace note borrows its time from before the current position, which does not move: at
        // 0.5 s per quarter it starts 0.1 s early, though never before 0.
        const double g = std::clamp(0.2 * spq_, 0.05, 0.18);
        const double start = std::max(0.0, timeAt(pos_) - g);
        add(finish(makeEvent(midi, g, start)));
        return;
    }

    applyFermata(f, secs, at);
    const double t0 = timeAt(at);
    if (!f.chord) advance(end, newReach);

    std::string tieKey;
    if (f.tieStart || f.tieStop) {
        std::string_view voice =
            f.voice ? numbers::trimmed(xml::text(f.voice, scratch_)) : std::string_view("1");
        tieKey = std::to_string(midi);
        tieKey += ':';
        tieKey.append(voice);
    }
    if (f.tieStop) {
        // A tied continuation lengthens the event that began the tie and leaves a silent marker,
        // so the cursor still stops here. If the tie goes on, the entry stays and a third note
        // extends the same event. A stop with no matching start falls through and sounds as an
        // ordinary note.
        auto held = ties_.find(tieKey);
        if (held != ties_.end()) {
            events_[held->second].duration += secs;
            if (!f.tieStart) ties_.erase(held);
            NoteEvent marker = finish(makeEvent(midi, secs, t0));
            marker.cursorTimeSeconds = t0;
            marker.velocity = 0;
            marker.isRest = true;
            add(std::move(marker));
            return;
        }
    }

    double onset = t0;
    // Chord notes roll in document order, the third one 0.09 s after the first. The cursor time
    // stays at t0, which keeps the chord on one cursor step.
    if (f.arpeggiate && chordIndex_ > 0) onset = t0 + chordIndex_ * 0.045;
    if (!f.chord && !f.ornaments.empty() && !ornamentsCapped_) {
        auto run = MidiGenerator::_expandOrnament(f.ornaments, midi, onset, secs, spq_);
        // The budget spans the whole score. Testing the size first keeps the unsigned subtraction
        // below from wrapping, and the flag stops later expansions, so the message is logged once.
        if (run && run->size() > ornamentBudget_) {
            ornamentsCapped_ = true;
            log::write(
                QStringLiteral("MidiGenerator"),
                QStringLiteral("ornaments and tremolos would add more than %1 notes; the rest "
                               "play as written")
                    .arg(MidiGenerator::kMaxOrnamentEvents));
            run.reset();
        }
        if (run) {
            ornamentBudget_ -= run->size();
            for (const OrnamentNote& o : *run) {
                NoteEvent e = finish(makeEvent(std::clamp(o.midiNote, 0, 127), o.dur, o.start));
                e.cursorTimeSeconds = t0;
                add(std::move(e));
            }
            return;
        }
    }
    NoteEvent e = finish(makeEvent(midi, secs, onset));
    e.cursorTimeSeconds = t0;
    add(std::move(e));
    // An index rather than a pointer, because events_ may reallocate as it grows.
    if (f.tieStart) ties_[tieKey] = events_.size() - 1;
}

void ScoreReader::advance(int64_t end, int64_t newReach) {
    reach_ = newReach;
    // Must come before pos_ changes, or following chord notes would start at this note's end.
    chordPos_ = pos_;
    pos_ = end;
}

}  // namespace md::musicxml_internal
