/*
 * Parses a MusicXML text once and draws the playback facts from that one document. The tempo must
 * be found before the events, because the generator is given it to lay them out. The background
 * form runs the same function on a pool thread.
 */
#include "features/playback/score_reading.h"

#include "core/async.h"
#include "core/log.h"
#include "features/playback/timeline/midi_generator.h"

namespace md {

ScoreReading readScore(const QString& musicXml, int semitones) {
    ScoreReading out;
    pugi::xml_document doc;
    {
        // load_buffer copies the bytes, so this buffer may go at the end of the block while the
        // document lives on.
        const QByteArray utf8 = musicXml.toUtf8();
        const pugi::xml_parse_result parsed =
            doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default);
        if (!parsed) {
            log::write(QStringLiteral("Playback"),
                       QStringLiteral("MusicXML is not well-formed (%1 at offset %2); no events")
                           .arg(QString::fromUtf8(parsed.description()))
                           .arg(qlonglong(parsed.offset)));
            return out;
        }
    }
    out.tempo = detectTempo(doc);
    out.beatsPerMeasure = detectBeatsPerMeasure(doc);
    out.key = detectKey(doc);
    ParseReport report;
    out.events = MidiGenerator::parse(doc, out.tempo, semitones, &report);
    out.truncated = report.truncated;
    return out;
}

Task<ScoreReading> readScoreInBackground(QString musicXml, int semitones, QThreadPool* pool) {
    auto reading =
        inBackground(pool ? pool : QThreadPool::globalInstance(),
                 [xml = std::move(musicXml), semitones] { return readScore(xml, semitones); });
    co_return co_await std::move(reading);
}

}  // namespace md
