// synth_level_bench [FILE|DIR...]
//
// The peak level playback reaches on each score (MusicXML, MXL or MIDI),
// rendered offline through a synthesiser set up as the live one. Without
// arguments: the default scores. Peaks should lie between -12 and -3 dBFS.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "core/assets.h"
#include "features/playback/timeline/midi_generator.h"
#include "features/playback/midi_service.h"
#include "features/playback/synth_render.h"
#include "shared/utils/mxl_reader.h"

using namespace md;

// Takes files or folders through one pass: collect paths, choose a reader by file ending, turn the
// bytes into note events, render those offline and print the level. Each file stands alone, so one
// that cannot be read or yields no events does not stop the rest. Only files that gave a sound
// widen the range printed at the end.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList inputs = app.arguments().mid(1);
    if (inputs.isEmpty()) inputs << assetPath(QStringLiteral("assets/scores"));
    QStringList files;
    for (const QString& in : inputs) {
        if (QFileInfo(in).isDir()) {
            // The listing holds bare names of plain files, so the folder is joined back on and
            // subfolders are not entered.
            for (const QString& f : QDir(in).entryList(QDir::Files, QDir::Name)) files << QDir(in).filePath(f);
        } else {
            files << in;
        }
    }
    const QString soundFont = assetPath(QString::fromLatin1(MidiService::kSoundFontAsset));
    // Both start beyond real levels so that the first measured file replaces them; if none is
    // measured, the last line prints 1000.0 .. -1000.0.
    double loudest = -1000, quietest = 1000;
    for (const QString& path : files) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        std::vector<NoteEvent> events;
        try {
            if (path.endsWith(QLatin1String(".mid"))) {
                events = MidiGenerator::parseMidiBytes(bytes, 120, 0);
            } else if (path.endsWith(QLatin1String(".mxl"))) {
                events = MidiGenerator::parse(extractMusicXmlFromMxl(bytes), 120);
            } else if (path.endsWith(QLatin1String(".xml")) || path.endsWith(QLatin1String(".musicxml"))) {
                events = MidiGenerator::parse(QString::fromUtf8(bytes), 120);
            } else {
                continue;
            }
        } catch (const std::exception& e) {
            std::printf("%-48s unreadable: %s\n", qPrintable(QFileInfo(path).fileName()), e.what());
            continue;
        }
        if (events.empty()) continue;
        const RenderedLevel level = renderTimelineLevel(events, soundFont);
        // Silence has no finite level in decibels and would ruin the quietest figure.
        if (level.peak <= 0) continue;
        loudest = std::max(loudest, level.peakDbfs());
        quietest = std::min(quietest, level.peakDbfs());
        std::printf("%-48s peak %6.1f dBFS  clipped %d  (%.0f s)\n", qPrintable(QFileInfo(path).fileName()),
                    level.peakDbfs(), level.clippedSamples, level.seconds);
    }
    std::printf("range of peaks: %.1f .. %.1f dBFS (target -12 .. -3)\n", quietest, loudest);
    return 0;
}
