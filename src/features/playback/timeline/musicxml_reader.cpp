// MidiGenerator::parse: a partwise MusicXML text to the timeline, by way of
// the document scan and the score reader; then sorted, stepped and fingered.
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <string>
#include <vector>

#include "core/log.h"
#include "features/playback/timeline/fingering_assigner.h"
#include "features/playback/timeline/midi_generator.h"
#include "features/playback/timeline/musicxml_document_scan.h"
#include "features/playback/timeline/musicxml_score_reader.h"
#include "features/playback/timeline/tempo_marking.h"
#include "features/playback/timeline/timeline_order.h"

namespace md {
namespace {

using musicxml_internal::DocumentFacts;
using musicxml_internal::scanDocument;
using musicxml_internal::ScoreReader;

// Sorts, numbers the cursor steps of each measure run and fingers the list.
void finishTimeline(std::vector<NoteEvent>& events) {
    // Sorting comes first because the loop below finds measure passes as neighbours in the list.
    // It also moves events, so indices taken while reading no longer hold.
    std::sort(events.begin(), events.end(), onsetBefore);
    std::vector<double> times;
    for (size_t runStart = 0; runStart < events.size();) {
        size_t runEnd = runStart;
        // A run is a stretch of neighbours with the same written measure. When a repeat returns to
        // a measure after others have played, that opens a new run and its steps count from 0
        // again.
        while (runEnd < events.size() && events[runEnd].measureIndex == events[runStart].measureIndex)
            ++runEnd;
        times.clear();
        for (size_t i = runStart; i < runEnd; ++i) times.push_back(orderKey(events[i].cursorTime()));
        std::sort(times.begin(), times.end());
        // Leaves the distinct cursor keys in order, so a key's place in the list is its step. Keys
        // 4, 7, 7, 9 shrink to 4, 7, 9 and give steps 0, 1, 1, 2. Chord notes and ornament notes
        // share a cursor time and therefore a step.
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
    // Text that is not well-formed yields an empty list and a cleared report, with the reason only
    // in the log; nothing is thrown to the caller.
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
    // Declared outside the try block and filled by the reader through a reference, so events read
    // before an exception survive it.
    std::vector<NoteEvent> events;
    // Cleared before any work, so an early return cannot leave results from a previous call in the
    // caller's report.
    if (report) *report = {};
    // A tempo below 1 has no timeline; it plays like an unset tempo.
    if (bpm < 1) bpm = 120;
    try {
        std::string scratch;
        const DocumentFacts facts = scanDocument(doc, scratch);
        if (facts.parts.empty()) return events;
        ScoreReader reader(bpm, semitoneOffset, events);
        reader.read(facts);
        // Reaching the limit is not a failure: the events already stored are kept and the report
        // is marked as truncated.
        if (reader.full()) {
            log::write(QStringLiteral("MidiGenerator"),
                       QStringLiteral("the score unfolds to more than %1 events; only the first "
                                      "%1 play")
                           .arg(qulonglong(kMaxEvents)));
            if (report) report->truncated = true;
        }
        // The reader counts marks as they play, so one inside a repeated passage can count more
        // than once. The measure index starts at 0, hence the 1 added for the message.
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
        // Handles std::exception only. TimelineFull does not derive from it, so a full timeline is
        // recognised through reader.full() and not here.
        log::write(QStringLiteral("MidiGenerator"),
                   QStringLiteral("reading stopped early: %1").arg(QString::fromUtf8(e.what())));
    }
    // Stands after the handler so that a partly read score is also sorted, stepped and fingered.
    finishTimeline(events);
    return events;
}

std::vector<NoteEvent> MidiGenerator::parse(const QString& musicXml, int bpm, int semitoneOffset) {
    // The named array must outlive the call, since the view passed on only points into its bytes.
    const QByteArray utf8 = musicXml.toUtf8();
    return parse(std::string_view(utf8.constData(), size_t(utf8.size())), bpm, semitoneOffset);
}

}  // namespace md
