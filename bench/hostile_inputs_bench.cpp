// hostile_inputs_bench MODE: one hostile input per run, so that peak memory
// can be read per input (run under /usr/bin/time -v).
//   repeat-bomb   one measure of 100,000 rests repeated 1000 times (4.2 MB)
//   long-note     one note of 13 hours: the WAV export's refusal, then a note
//                 of 20 minutes rendered block by block into a file
//   big-score     a 62 MB score: the import's one pass, then playback's one pass
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <string>

#include "features/library/data/import_service.h"
#include "features/library/data/score_metadata.h"
#include "features/playback/score_reading.h"
#include "features/playback/timeline/midi_generator.h"
#include "features/playback/wav_writer.h"
#include "shared/utils/asset_bundle.h"

namespace md {
namespace {

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

QString oneMeasure(const std::string& inner) {
    return QString::fromStdString(
        "<score-partwise><part-list><score-part id=\"P1\"/></part-list><part id=\"P1\">"
        "<measure number=\"1\"><attributes><divisions>1</divisions></attributes>"
        "<sound tempo=\"60\"/>" +
        inner + "</measure></part></score-partwise>");
}

int repeatBomb() {
    std::string rests;
    for (int i = 0; i < 100000; ++i) rests += "<note><rest/><duration>1</duration></note>";
    rests +=
        "<barline location=\"right\"><repeat direction=\"backward\" times=\"1000\"/></barline>";
    const QString xml = oneMeasure(rests);
    const auto t0 = std::chrono::steady_clock::now();
    const ScoreReading r = readScore(xml, 0);
    std::printf("repeat bomb: %.1f MB score, %zu events, truncated %d, read in %.2f s\n",
                double(xml.size()) / 1e6, r.events.size(), int(r.truncated), since(t0));
    return 0;
}

int longNote() {
    const QByteArray soundFont = loadAssetBytes(QStringLiteral("assets/sf2/melodrift_gm.sf2"));
    const auto noteOf = [](int seconds) {
        return oneMeasure("<note><pitch><step>C</step><octave>4</octave></pitch><duration>" +
                          std::to_string(seconds) + "</duration></note>");
    };
    const QString thirteen = noteOf(13 * 3600);
    auto t0 = std::chrono::steady_clock::now();
    try {
        WavWriter::sampleCount(MidiGenerator::parse(thirteen, 60));
        std::printf("13-hour note: not refused\n");
    } catch (const WavTooLongError& e) {
        std::printf("13-hour note (%lld-byte score): refused in %.3f s: %s\n",
                    (long long)thirteen.toUtf8().size(), since(t0), qPrintable(e.message()));
    }
    QTemporaryDir dir;
    QFile out(dir.filePath(QStringLiteral("long.wav")));
    out.open(QIODevice::WriteOnly);
    t0 = std::chrono::steady_clock::now();
    WavWriter::synthesizeTo(out, MidiGenerator::parse(noteOf(20 * 60), 60), soundFont, 60,
                            Instrument::piano);
    out.close();
    std::printf("20-minute note: %.0f MB WAV streamed to a file in %.1f s\n",
                double(out.size()) / 1e6, since(t0));
    return 0;
}

int bigScore() {
    std::string measures;
    static const char* steps[] = {"C", "D", "E", "F", "G", "A", "B"};
    for (int m = 0; measures.size() < 62'000'000; ++m) {
        measures += "<measure number=\"" + std::to_string(m + 1) + "\">";
        for (int n = 0; n < 8; ++n)
            measures += std::string("<note><pitch><step>") + steps[(m + n) % 7] +
                        "</step><octave>4</octave></pitch><duration>1</duration><voice>1</voice>"
                        "<type>eighth</type><staff>1</staff></note>";
        measures += "</measure>";
    }
    const QByteArray bytes =
        QByteArray(
            "<score-partwise><work><work-title>Big</work-title></work><part-list>"
            "<score-part id=\"P1\"/></part-list><part id=\"P1\">") +
        QByteArray::fromStdString(measures) + "</part></score-partwise>";
    measures = std::string();
    auto t0 = std::chrono::steady_clock::now();
    const ImportService::ReadFile file =
        ImportService::readFile(bytes, QStringLiteral("big.musicxml"));
    std::printf(
        "62 MB score (%.1f MB): import check + title + library facts in %.2f s (one "
        "parse beside the check)\n",
        double(bytes.size()) / 1e6, since(t0));
    ScoreMetadata::remember(file.musicXml, file.digest, file.facts);
    t0 = std::chrono::steady_clock::now();
    const int parses = ScoreMetadata::parseCount();
    ScoreMetadata::parseKey(file.musicXml);
    ScoreMetadata::parseTempo(file.musicXml);
    ScoreMetadata::measureCount(file.musicXml);
    std::printf("  library readers afterwards: %d parses, %.3f s\n",
                ScoreMetadata::parseCount() - parses, since(t0));
    t0 = std::chrono::steady_clock::now();
    const ScoreReading r = readScore(file.musicXml, 0);
    std::printf("  playback: tempo, beats, key and %zu events in one parse, %.2f s\n",
                r.events.size(), since(t0));
    return 0;
}

}  // namespace
}  // namespace md

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "repeat-bomb") return md::repeatBomb();
    if (mode == "long-note") return md::longNote();
    if (mode == "big-score") return md::bigScore();
    std::fprintf(stderr, "usage: hostile_inputs_bench repeat-bomb|long-note|big-score\n");
    return 2;
}
