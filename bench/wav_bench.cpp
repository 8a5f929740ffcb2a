// WAV synthesis against the fluidsynth program on the same MIDI file and
// SoundFont: median wall time of 5 renders each, real-time factors and
// their ratio, and each render's sounding length (to the last sample above
// -50 dB of its peak), which must agree within 50 ms. The program renders
// until silence, ours to the score's end plus one second, so file lengths
// differ by design.
// Usage: wav_bench [score.musicxml ...]   (default: a 150-measure piano score)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/assets.h"
#include "bench_scores.h"
#include "features/library/data/export_service.h"
#include "features/playback/timeline/midi_generator.h"
#include "features/playback/timeline/midi_writer.h"
#include "features/playback/wav_writer.h"

using namespace md;

namespace {

constexpr int kRuns = 5;

// Takes its argument by value, so the sort leaves the caller's timings in order. With 5 runs the
// result is element 2 of the sorted list, and one slow outlier does not move it.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Pcm {
    int rate = 0;
    std::vector<double> peakPerFrame;  // largest channel magnitude, 0..1
    // A rate of 0 means no format chunk was read; the length is then 0 instead of a division by
    // zero.
    double seconds() const { return rate ? double(peakPerFrame.size()) / rate : 0; }
};

// Each byte goes through uint8_t because plain char may be signed and would smear its sign over
// the higher bytes. The widening to uint32_t keeps a top byte of 0x80 or more from overflowing int
// when shifted by 24. The bytes 44 AC 00 00 give 44100. All four bytes must lie inside the array.
uint32_t le32(const QByteArray& b, qsizetype at) {
    return uint8_t(b[at]) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t le16(const QByteArray& b, qsizetype at) {
    return uint8_t(b[at]) | uint16_t(uint8_t(b[at + 1])) << 8;
}

// 16-bit or 32-bit float PCM WAV, any channel count.
Pcm readWav(const QByteArray& wav) {
    Pcm pcm;
    int channels = 1, bits = 16, format = 1;
    // The chunks start after the 12-byte RIFF header, and each has an 8-byte head of id and size.
    for (qsizetype p = 12; p + 8 <= wav.size();) {
        const QByteArray id = wav.mid(p, 4);
        const qsizetype size = le32(wav, p + 4);
        if (id == "fmt ") {
            format = le16(wav, p + 8);
            channels = le16(wav, p + 10);
            pcm.rate = int(le32(wav, p + 12));
            bits = le16(wav, p + 22);
        } else if (id == "data") {
            const int step = channels * bits / 8;
            // The declared size may exceed what the buffer holds, so the end is clamped to the
            // buffer; a trailing partial frame is left out by the loop condition.
            const qsizetype end = std::min(wav.size(), p + 8 + size);
            for (qsizetype f = p + 8; f + step <= end; f += step) {
                double peak = 0;
                for (int c = 0; c < channels; ++c) {
                    double v;
                    if (format == 3 && bits == 32) {
                        float x;
                        std::memcpy(&x, wav.constData() + f + c * 4, 4);
                        v = x;
                    } else {
                        // The cast to int16_t restores the sign, and dividing by 32768 maps -32768
                        // to exactly -1.
                        v = int16_t(le16(wav, f + c * 2)) / 32768.0;
                    }
                    peak = std::max(peak, std::fabs(v));
                }
                pcm.peakPerFrame.push_back(peak);
            }
            // Only the first data chunk counts. It is decoded with the format read so far, so the
            // format chunk has to come before it.
            break;
        }
        // RIFF pads chunks to even length without counting the pad byte: a size of 5 advances 8 +
        // 5 + 1 = 14 bytes.
        p += 8 + size + (size & 1);
    }
    return pcm;
}

double soundingSeconds(const Pcm& pcm) {
    const double peak = *std::max_element(pcm.peakPerFrame.begin(), pcm.peakPerFrame.end());
    // Amplitude decibels divide by 20, so the threshold is about 0.00316 of the peak. For pure
    // silence it is 0, no frame exceeds it and the result is 0.
    const double floor = peak * std::pow(10.0, -50.0 / 20.0);
    // Scans from the back and stops at the first loud frame; the decrement inside the condition
    // lets the unsigned index end cleanly after 0.
    for (size_t i = pcm.peakPerFrame.size(); i-- > 0;)
        if (pcm.peakPerFrame[i] > floor) return double(i + 1) / pcm.rate;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList scores = app.arguments().mid(1);
    const QString soundFontPath = assetPath(QStringLiteral("assets/sf2/melodrift_gm.sf2"));
    QTemporaryDir dir;
    std::printf("%-28s %9s %9s %9s %7s %9s %9s %6s\n", "score", "audio s", "ours RTF", "fs RTF",
                "ratio", "ours snd", "fs snd", "ok");
    // The default name is only a label for the table; the loop tests the scores list, not this
    // text, to choose the generated score.
    const QStringList names =
        scores.isEmpty() ? QStringList{QStringLiteral("150 measures")} : scores;
    bool allOk = true;
    for (const QString& name : names) {
        QString xml;
        if (scores.isEmpty()) {
            xml = bench::pianoScore(150);
        } else {
            QFile f(name);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(name));
                return 2;
            }
            xml = QString::fromUtf8(f.readAll());
        }
        // One tempo feeds the parser, the MIDI file and our synthesizer, so both renders play the
        // same score at the same speed.
        const int tempo = exportTempo(xml);
        const std::vector<NoteEvent> events = MidiGenerator::parse(xml, tempo);
        const QString midiPath = dir.filePath(QStringLiteral("score.mid"));
        {
            // The inner scope closes the file, which flushes it before fluidsynth opens it by
            // name.
            QFile f(midiPath);
            f.open(QIODevice::WriteOnly);
            f.write(MidiWriter::write(events, tempo, 0));
        }

        std::vector<double> ours, theirs;
        QByteArray ourWav;
        for (int i = 0; i < kRuns; ++i) {
            QElapsedTimer t;
            t.start();
            // The SoundFont is read inside the timed part on every run, since the fluidsynth
            // process also has to load it each time.
            QFile sf(soundFontPath);
            sf.open(QIODevice::ReadOnly);
            ourWav = WavWriter::synthesize(events, sf.readAll(), tempo, Instrument::piano);
            ours.push_back(t.nsecsElapsed() / 1e9);
        }
        const QString outPath = dir.filePath(QStringLiteral("out.wav"));
        for (int i = 0; i < kRuns; ++i) {
            // The previous render is deleted before the clock starts, so the removal is not timed.
            QFile::remove(outPath);
            QElapsedTimer t;
            t.start();
            QProcess fs;
            fs.start(QStringLiteral("fluidsynth"), {"-ni", "-F", outPath, "-r", "44100", "-o",
                                                    "synth.polyphony=64", soundFontPath, midiPath});
            // The limit is ten minutes per render; a program that cannot be started also ends
            // here.
            if (!fs.waitForFinished(600000) || fs.exitCode() != 0) {
                std::fprintf(stderr, "fluidsynth failed: %s\n",
                             fs.readAllStandardError().constData());
                return 2;
            }
            theirs.push_back(t.nsecsElapsed() / 1e9);
        }
        QFile theirFile(outPath);
        theirFile.open(QIODevice::ReadOnly);
        const Pcm ourPcm = readWav(ourWav), theirPcm = readWav(theirFile.readAll());
        // Each side's own audio length is divided by its own time, which keeps the differing file
        // lengths from skewing the ratio. 300 s of audio rendered in 1.5 s is a factor of 200.
        const double ourRtf = ourPcm.seconds() / median(ours);
        const double theirRtf = theirPcm.seconds() / median(theirs);
        const double ourSound = soundingSeconds(ourPcm), theirSound = soundingSeconds(theirPcm);
        // Besides the sounding length, speed decides too: our factor must reach at least 95% of
        // fluidsynth's.
        const bool ok = ourRtf / theirRtf >= 0.95 && std::fabs(ourSound - theirSound) <= 0.050;
        // A failed score does not stop the run; the remaining ones are still measured, and the
        // exit code becomes 1. Code 2 is kept for an unreadable score or a failed fluidsynth.
        allOk = allOk && ok;
        std::printf("%-28s %9.2f %9.1f %9.1f %7.2f %9.3f %9.3f %6s\n",
                    qPrintable(QFileInfo(name).fileName()), ourPcm.seconds(), ourRtf, theirRtf,
                    ourRtf / theirRtf, ourSound, theirSound, ok ? "yes" : "NO");
        std::printf("%-28s (fluidsynth file %.2f s)\n", "", theirPcm.seconds());
    }
    return allOk ? 0 : 1;
}
