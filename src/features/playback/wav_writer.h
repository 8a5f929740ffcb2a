// Note events to a mono 16-bit 44.1 kHz WAV through a General MIDI
// SoundFont: the events become a MIDI file that FluidSynth's sequencer plays
// offline (no audio driver). Stateless and static; one synthesiser per call,
// so it is safe on a background worker.
#pragma once
#include <QByteArray>
#include <QIODevice>
#include <cstdint>
#include <vector>

#include "core/errors.h"
#include "features/playback/instrument.h"
#include "features/playback/timeline/note_event.h"

namespace md {

// The SoundFont bytes (or the synthesiser) could not be used.
class SynthesisError : public AppError {
public:
    using AppError::AppError;
};

// The score plays longer than a rendered file may last; the message says so.
class WavTooLongError : public SynthesisError {
public:
    using SynthesisError::SynthesisError;
};

struct WavSynthesisOptions {
    // FluidSynth's master gain; its own default, which the 16384 mix factor
    // was chosen for.
    double gain = 0.2;
};

class WavWriter {
public:
    static constexpr int kSampleRate = 44100;
    // Longest rendered file: two hours (about 635 MB), far beyond any piece.
    static constexpr double kMaxSeconds = 2 * 3600.0;

    // Throws SynthesisError.
    static QByteArray synthesize(const std::vector<NoteEvent>& events, const QByteArray& soundFont,
                                 int bpm, Instrument instrument, WavSynthesisOptions options = {});
    // The same file written to `out` block by block as it is rendered, so
    // the piece is never held in memory. Throws SynthesisError, also when
    // `out` refuses a write.
    static void synthesizeTo(QIODevice& out, const std::vector<NoteEvent>& events,
                             const QByteArray& soundFont, int bpm, Instrument instrument,
                             WavSynthesisOptions options = {});

    // Whether music ending at `seconds` may be rendered (its end plus one
    // second within kMaxSeconds).
    static bool fitsLength(double seconds);
    // The number of samples a list of events renders to: its end plus one
    // second, rounded up. Throws WavTooLongError past kMaxSeconds.
    static int64_t sampleCount(const std::vector<NoteEvent>& events);
    // One output sample from a left and a right float: (l + r) * 16384,
    // truncated toward zero and saturated to the 16-bit range.
    static int16_t mixSample(float left, float right);

    // The WAV header around little-endian 16-bit samples, or around samples.
    static QByteArray _buildWavFromBuffer(const QByteArray& pcm16le);
    static QByteArray _buildWavFromPcm(const std::vector<int16_t>& samples);
    // The 44-byte header of a file holding `dataBytes` bytes of samples.
    static QByteArray _header(int64_t dataBytes);
    static void _writeUint16LE(QByteArray& out, uint16_t value);
    static void _writeUint32LE(QByteArray& out, uint32_t value);
    static void _writeStr(QByteArray& out, const char* text);
};

}  // namespace md
