// MidiGenerator::parse: a partwise MusicXML text to the timeline.
#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/log.h"
#include "features/playback/timeline/fingering_assigner.h"
#include "features/playback/timeline/measure_marks.h"
#include "features/playback/timeline/midi_generator.h"
#include "features/playback/timeline/number_reading.h"
#include "features/playback/timeline/tempo_marking.h"
#include "features/playback/timeline/timeline_order.h"
#include "features/playback/timeline/xml_lookup.h"

namespace md {
namespace {

using numbers::roundToInt;
using numbers::toInt;
using numbers::toNumber;

bool named(pugi::xml_node n, const char* name) { return std::strcmp(n.name(), name) == 0; }

std::string lowerTrimmed(std::string_view text) {
    std::string s(numbers::trimmed(text));
    for (char& c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

// Tempo from the "per-minute" child of a metronome mark.
std::optional<double> metronomeTempo(pugi::xml_node metronome, std::string& scratch) {
    pugi::xml_node perMinute = xml::child(metronome, "per-minute");
    if (!perMinute) return std::nullopt;
    auto v = toNumber(xml::text(perMinute, scratch));
    if (v && *v > 0) return v;
    return std::nullopt;
}

std::optional<double> soundTempo(pugi::xml_node sound) {
    pugi::xml_attribute a = sound.attribute("tempo");
    if (!a) return std::nullopt;
    auto v = toNumber(a.value());
    if (v && *v > 0) return v;
    return std::nullopt;
}

// A tempo mark in a "direction" or "sound" element.
std::optional<double> readTempo(pugi::xml_node element, std::string& scratch) {
    if (pugi::xml_node sound = xml::selfOrFirstDescendant(element, "sound"))
        if (auto t = soundTempo(sound)) return t;
    if (pugi::xml_node metronome = xml::selfOrFirstDescendant(element, "metronome"))
        return metronomeTempo(metronome, scratch);
    return std::nullopt;
}

struct PartFacts {
    pugi::xml_node node;
    std::vector<pugi::xml_node> measures;
    std::vector<MeasureMarks> marks;
};

struct DocumentFacts {
    std::vector<PartFacts> parts;
    std::optional<double> soundTempo;
    std::optional<double> metronomeTempo;
    pugi::xml_node key;
};

// One walk over the whole document gathers what is looked up document-wide
// and what each measure holds, so no subtree is walked twice.
DocumentFacts scanDocument(const pugi::xml_document& doc, std::string& scratch) {
    DocumentFacts f;
    std::vector<size_t> openParts;  // indexes into f.parts
    struct OpenMeasure {
        pugi::xml_node node;
        size_t part, index;
    };
    std::vector<OpenMeasure> openMeasures;

    auto marksOf = [&](const OpenMeasure& m) -> MeasureMarks& {
        return f.parts[m.part].marks[m.index];
    };
    // Only the innermost open measure is marked; it hands its marks on to the
    // enclosing one when it closes, so nested measures cost no more than flat ones.
    auto enter = [&](pugi::xml_node n) {
        if (!openMeasures.empty()) markDescendant(marksOf(openMeasures.back()), n);
        const char* name = n.name();
        switch (name[0]) {  // most elements are none of these: skip the compares
            case 'p':
                if (std::strcmp(name, "part") == 0) {
                    openParts.push_back(f.parts.size());
                    f.parts.push_back({n, {}, {}});
                }
                break;
            case 'm':
                if (std::strcmp(name, "measure") == 0) {
                    if (!openParts.empty() && f.parts[openParts.back()].node == n.parent()) {
                        PartFacts& p = f.parts[openParts.back()];
                        openMeasures.push_back({n, openParts.back(), p.marks.size()});
                        p.measures.push_back(n);
                        p.marks.push_back(barlineMarks(n));
                    }
                } else if (std::strcmp(name, "metronome") == 0) {
                    if (!f.metronomeTempo) f.metronomeTempo = metronomeTempo(n, scratch);
                }
                break;
            case 's':
                if (!f.soundTempo && std::strcmp(name, "sound") == 0) f.soundTempo = soundTempo(n);
                break;
            case 'k':
                if (!f.key && std::strcmp(name, "key") == 0) f.key = n;
                break;
            default:
                break;
        }
    };
    auto leave = [&](pugi::xml_node n) {
        if (!openMeasures.empty() && openMeasures.back().node == n) {
            const MeasureMarks inner = marksOf(openMeasures.back());
            openMeasures.pop_back();
            if (!openMeasures.empty()) mergeDescendantMarks(marksOf(openMeasures.back()), inner);
        }
        if (!openParts.empty() && f.parts[openParts.back()].node == n) openParts.pop_back();
    };

    pugi::xml_node cur = doc.first_child();
    while (cur) {
        // Only elements matter; text nodes are leaves and are passed by.
        if (cur.type() == pugi::node_element) {
            enter(cur);
            if (pugi::xml_node child = cur.first_child()) {
                cur = child;
                continue;
            }
        }
        for (;;) {
            leave(cur);
            if (pugi::xml_node next = cur.next_sibling()) {
                cur = next;
                break;
            }
            cur = cur.parent();
            if (!cur || cur.type() == pugi::node_document) {
                cur = {};
                break;
            }
        }
    }
    return f;
}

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

// What a "note" element holds, gathered in one pass over its children.
struct NoteFacts {
    bool rest = false, grace = false, chord = false, fermata = false, arpeggiate = false;
    bool tieStart = false, tieStop = false;
    int len = 0;
    pugi::xml_node pitch, staff, voice;
    std::optional<int> finger;
    bool staccatissimo = false, staccato = false, detachedLegato = false;
    bool strongAccent = false, accent = false;
    std::vector<pugi::xml_node> ornaments;
};

void readNotations(pugi::xml_node notations, NoteFacts& f, bool& fingerSeen, std::string& scratch) {
    for (pugi::xml_node c = notations.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (named(c, "fermata")) {
            f.fermata = true;
        } else if (named(c, "arpeggiate")) {
            f.arpeggiate = true;
        } else if (named(c, "technical")) {
            if (fingerSeen) continue;
            if (pugi::xml_node fing = xml::child(c, "fingering")) {
                fingerSeen = true;
                f.finger = toInt(xml::text(fing, scratch));
            }
        } else if (named(c, "articulations")) {
            for (pugi::xml_node a = c.first_child(); a; a = a.next_sibling()) {
                if (a.type() != pugi::node_element) continue;
                if (named(a, "staccatissimo")) f.staccatissimo = true;
                else if (named(a, "staccato")) f.staccato = true;
                else if (named(a, "detached-legato")) f.detachedLegato = true;
                else if (named(a, "strong-accent")) f.strongAccent = true;
                else if (named(a, "accent")) f.accent = true;
            }
        } else if (named(c, "ornaments")) {
            for (pugi::xml_node o = c.first_child(); o; o = o.next_sibling())
                if (o.type() == pugi::node_element) f.ornaments.push_back(o);
        }
    }
}

NoteFacts readNote(pugi::xml_node note, std::string& scratch) {
    NoteFacts f;
    bool fingerSeen = false;
    bool durationSeen = false;
    for (pugi::xml_node c = note.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        const char* name = c.name();
        if (std::strcmp(name, "rest") == 0) f.rest = true;
        else if (std::strcmp(name, "grace") == 0) f.grace = true;
        else if (std::strcmp(name, "chord") == 0) f.chord = true;
        else if (std::strcmp(name, "duration") == 0) {
            if (!durationSeen) f.len = toInt(xml::text(c, scratch)).value_or(0);
            durationSeen = true;
        } else if (std::strcmp(name, "pitch") == 0) {
            if (!f.pitch) f.pitch = c;
        } else if (std::strcmp(name, "staff") == 0) {
            if (!f.staff) f.staff = c;
        } else if (std::strcmp(name, "voice") == 0) {
            if (!f.voice) f.voice = c;
        } else if (std::strcmp(name, "tie") == 0) {
            const char* type = c.attribute("type").value();
            if (std::strcmp(type, "stop") == 0) f.tieStop = true;
            if (std::strcmp(type, "start") == 0) f.tieStart = true;
        } else if (std::strcmp(name, "fermata") == 0) {
            f.fermata = true;
        } else if (std::strcmp(name, "notations") == 0) {
            readNotations(c, f, fingerSeen, scratch);
        }
    }
    return f;
}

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

// Thrown when the timeline is full; ends the reading of every part.
struct TimelineFull {};

class ScoreReader {
public:
    ScoreReader(int bpm, int semitoneOffset, std::vector<NoteEvent>& out)
        : bpm_(bpm), offset_(semitoneOffset), events_(out) {}

    void read(const DocumentFacts& doc) {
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

    void readPart(const PartFacts& part) {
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
            MidiGenerator::_applyWedges(events_, first, spans_);
            throw;
        }
        MidiGenerator::_applyWedges(events_, first, spans_);
    }

    void readMeasure(pugi::xml_node measure, const MeasureMarks& marks, int index) {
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
                pos_ = std::max<int64_t>(0, pos_ - durationOf(c));
            } else if (std::strcmp(name, "forward") == 0) {
                pos_ += durationOf(c);
                reach_ = std::max(reach_, pos_);
            }
        }
        retime();
        sum_ += double(reach_) / divisions_ * spq_ + fermatas_.total();
    }

    int durationOf(pugi::xml_node element) {
        pugi::xml_node d = xml::child(element, "duration");
        return d ? toInt(xml::text(d, scratch_)).value_or(0) : 0;
    }

    void readWedges(pugi::xml_node element) {
        // Every "wedge" descendant, in document order.
        pugi::xml_node cur = element.first_child();
        while (cur) {
            if (xml::is(cur, "wedge")) {
                const double t = timeAt(pos_);
                const char* type = cur.attribute("type").value();
                if (std::strcmp(type, "crescendo") == 0 || std::strcmp(type, "diminuendo") == 0) {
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
            while (cur && !cur.next_sibling()) {
                cur = cur.parent();
                if (cur == element) cur = {};
            }
            if (cur) cur = cur.next_sibling();
        }
    }

    NoteEvent makeEvent(int midi, double duration, double start) const {
        NoteEvent e(midi, duration, start, measureIndex_, 0, eventBpm_);
        e.fifths = fifths_;
        e.mode = mode_;
        return e;
    }

    void applyFermata(const NoteFacts& f, double& secs, int64_t at) {
        if (!f.fermata) return;
        fermatas_.hold(at, secs);
        secs *= 2;
    }

    void readNoteElement(pugi::xml_node note) {
        const NoteFacts f = readNote(note, scratch_);
        chordIndex_ = f.chord ? chordIndex_ + 1 : 0;
        double secs = double(f.len) / divisions_ * spq_;
        const int64_t end = pos_ + f.len;
        const int64_t newReach = std::max(reach_, end);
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
        const double rawMidi = octave * 12.0 + step + std::round(alter) + offset_ + 12;
        const int midi = int(std::clamp(rawMidi, 0.0, 127.0));

        std::optional<int> hand;
        if (f.staff)
            if (auto s = toInt(xml::text(f.staff, scratch_))) hand = *s <= 1 ? 1 : 0;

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
        if (f.arpeggiate && chordIndex_ > 0) onset = t0 + chordIndex_ * 0.045;
        if (!f.chord && !f.ornaments.empty() && !ornamentsCapped_) {
            auto run = MidiGenerator::_expandOrnament(f.ornaments, midi, onset, secs, spq_);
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
        if (f.tieStart) ties_[tieKey] = events_.size() - 1;
    }

    void advance(int64_t end, int64_t newReach) {
        reach_ = newReach;
        chordPos_ = pos_;
        pos_ = end;
    }
};

// Sorts, numbers the cursor steps of each measure run and fingers the list.
void finishTimeline(std::vector<NoteEvent>& events) {
    std::sort(events.begin(), events.end(), onsetBefore);
    std::vector<double> times;
    for (size_t runStart = 0; runStart < events.size();) {
        size_t runEnd = runStart;
        while (runEnd < events.size() && events[runEnd].measureIndex == events[runStart].measureIndex)
            ++runEnd;
        times.clear();
        for (size_t i = runStart; i < runEnd; ++i) times.push_back(orderKey(events[i].cursorTime()));
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        for (size_t i = runStart; i < runEnd; ++i)
            events[i].stepIndex = int(std::lower_bound(times.begin(), times.end(),
                                                       orderKey(events[i].cursorTime())) -
                                      times.begin());
        runStart = runEnd;
    }
    FingeringAssigner::assign(events);
}

}  // namespace

std::vector<NoteEvent> MidiGenerator::parse(std::string_view musicXml, int bpm, int semitoneOffset) {
    return parse(musicXml, bpm, semitoneOffset, nullptr);
}

std::vector<NoteEvent> MidiGenerator::parse(std::string_view musicXml, int bpm, int semitoneOffset,
                                            ParseReport* report) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(musicXml.data(), musicXml.size());
    if (!parsed) {
        log::write(QStringLiteral("MidiGenerator"),
                   QStringLiteral("MusicXML is not well-formed (%1 at offset %2); no events")
                       .arg(QString::fromUtf8(parsed.description()))
                       .arg(qlonglong(parsed.offset)));
        if (report) *report = {};
        return {};
    }
    return parse(doc, bpm, semitoneOffset, report);
}

std::vector<NoteEvent> MidiGenerator::parse(const pugi::xml_document& doc, int bpm,
                                            int semitoneOffset, ParseReport* report) {
    std::vector<NoteEvent> events;
    if (report) *report = {};
    // A tempo below 1 has no timeline; it plays like an unset tempo.
    if (bpm < 1) bpm = 120;
    try {
        std::string scratch;
        const DocumentFacts facts = scanDocument(doc, scratch);
        if (facts.parts.empty()) return events;
        ScoreReader reader(bpm, semitoneOffset, events);
        reader.read(facts);
        if (reader.full()) {
            log::write(QStringLiteral("MidiGenerator"),
                       QStringLiteral("the score unfolds to more than %1 events; only the first "
                                      "%1 play")
                           .arg(qulonglong(kMaxEvents)));
            if (report) report->truncated = true;
        }
        if (reader.marksHeld() > 0) {
            const double first = reader.firstMarkHeld();
            log::write(QStringLiteral("MidiGenerator"),
                       QStringLiteral("tempo marks outside %1..%2 quarter notes per minute are "
                                      "held to that range: %3 in measure %4 plays as %5 (%6 "
                                      "such marks in playing order)")
                           .arg(kMinTempoMark)
                           .arg(kMaxTempoMark)
                           .arg(first, 0, 'g', 6)
                           .arg(reader.firstMarkHeldMeasure() + 1)
                           .arg(boundedTempoMark(first))
                           .arg(reader.marksHeld()));
            if (report) report->tempoMarksHeld = reader.marksHeld();
        }
    } catch (const std::exception& e) {
        log::write(QStringLiteral("MidiGenerator"),
                   QStringLiteral("reading stopped early: %1").arg(QString::fromUtf8(e.what())));
    }
    finishTimeline(events);
    return events;
}

std::vector<NoteEvent> MidiGenerator::parse(const QString& musicXml, int bpm, int semitoneOffset) {
    const QByteArray utf8 = musicXml.toUtf8();
    return parse(std::string_view(utf8.constData(), size_t(utf8.size())), bpm, semitoneOffset);
}

}  // namespace md
