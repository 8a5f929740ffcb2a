/*
 * Renders note events to WAV bytes by letting FluidSynth play a MIDI file held in memory, with the
 * SoundFont read from memory as well. synthesize collects in a byte array what synthesizeTo writes
 * to a device. There the sample count is fixed first, then the synthesiser, its loader, the font
 * and the player are set up in that order, and the header goes out before the first samples. The
 * sound is pulled in blocks, mixed to mono and written at once. A failure while rendering throws
 * and leaves on the device what was already written.
 */
#include "features/playback/wav_writer.h"

#include <fluidsynth.h>

#include <QBuffer>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "features/playback/playing_length.h"
#include "features/playback/timeline/midi_writer.h"

namespace md {
namespace {

// About 93 ms of sound at 44.1 kHz for each rendering step.
constexpr int kBlockFrames = 4096;

// SoundFont bytes read through FluidSynth's loader callbacks. The loader
// only knows a file name, so the name carries the address of this reader.
struct MemoryFile {
    const char* data = nullptr;
    fluid_long_long_t size = 0;
    fluid_long_long_t pos = 0;
};

constexpr char kMemoryPrefix[] = "melodrift-memory-sf2:";

// Reads the address back out of the name and returns a new reader that starts at 0, so each open
// has its own position. The font bytes are shared, not copied, and must outlive the reader. A name
// without the prefix is refused before it can be taken for an address.
void* memOpen(const char* filename) {
    const size_t n = std::strlen(kMemoryPrefix);
    if (std::strncmp(filename, kMemoryPrefix, n) != 0) return nullptr;
    void* source = nullptr;
    if (std::sscanf(filename + n, "%p", &source) != 1 || !source) return nullptr;
    const auto* file = static_cast<const MemoryFile*>(source);
    return new MemoryFile{file->data, file->size, 0};
}

// All or nothing: with 100 bytes and the position at 90, a request for 20 copies nothing and
// leaves the position alone.
int memRead(void* buf, fluid_long_long_t count, void* handle) {
    auto* f = static_cast<MemoryFile*>(handle);
    if (count < 0 || f->pos + count > f->size) return FLUID_FAILED;
    std::memcpy(buf, f->data + f->pos, size_t(count));
    f->pos += count;
    return FLUID_OK;
}

// The end itself is a valid position. In 100 bytes, SEEK_END with -10 leads to 90; a target
// outside 0 to 100 fails and leaves the position unchanged.
int memSeek(void* handle, fluid_long_long_t offset, int origin) {
    auto* f = static_cast<MemoryFile*>(handle);
    fluid_long_long_t target = offset;
    if (origin == SEEK_CUR)
        target = f->pos + offset;
    else if (origin == SEEK_END)
        target = f->size + offset;
    else if (origin != SEEK_SET)
        return FLUID_FAILED;
    if (target < 0 || target > f->size) return FLUID_FAILED;
    f->pos = target;
    return FLUID_OK;
}

fluid_long_long_t memTell(void* handle) {
    return static_cast<MemoryFile*>(handle)->pos;
}

// Frees the reader that memOpen allocated; the font bytes belong to the caller.
int memClose(void* handle) {
    delete static_cast<MemoryFile*>(handle);
    return FLUID_OK;
}

// These deleters let unique_ptr release the FluidSynth objects on each throw as well as on a
// normal return.
struct SettingsDeleter {
    void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
    void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};
struct PlayerDeleter {
    void operator()(fluid_player_t* p) const { delete_fluid_player(p); }
};

}  // namespace

bool WavWriter::fitsLength(double seconds) {
    // Well inside the 32-bit size fields of the header.
    return std::isfinite(seconds + 1.0) && seconds + 1.0 <= kMaxSeconds;
}

int64_t WavWriter::sampleCount(const std::vector<NoteEvent>& events) {
    const double end = timelineEndSeconds(events);
    const double seconds = end + 1.0;
    if (!fitsLength(end))
        throw WavTooLongError(
            QStringLiteral("This score plays %1; an audio file can hold at most %2 hours.")
                .arg(playingLengthText(seconds))
                .arg(int(kMaxSeconds / 3600)));
    // Music ending at 2.5 s gives 3.5 * 44100 = 154350 samples. The length check has to come
    // first, because converting NaN or a huge value to an integer is undefined.
    return int64_t(std::ceil(seconds * kSampleRate));
}

// 0.25 and 0.25 give 8192; two full-scale inputs of 1.0 give 32768, which is held to 32767. NaN
// would pass through the clamp, so it is turned into silence before the cast.
int16_t WavWriter::mixSample(float left, float right) {
    const double v = std::trunc((double(left) + double(right)) * 16384.0);
    if (std::isnan(v)) return 0;
    return int16_t(std::clamp(v, -32768.0, 32767.0));
}

QByteArray WavWriter::synthesize(const std::vector<NoteEvent>& events, const QByteArray& soundFont,
                                 int bpm, Instrument instrument, WavSynthesisOptions options) {
    QByteArray bytes;
    // The 44 header bytes plus two per sample, so the array need not grow while rendering. An
    // overlong score throws here, before the memory is taken.
    bytes.reserve(44 + 2 * (events.empty() ? kSampleRate : sampleCount(events)));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    synthesizeTo(buffer, events, soundFont, bpm, instrument, options);
    return bytes;
}

void WavWriter::synthesizeTo(QIODevice& out, const std::vector<NoteEvent>& events,
                             const QByteArray& soundFont, int bpm, Instrument instrument,
                             WavSynthesisOptions options) {
    // A short write counts as a failure too, since the header has already announced the full size.
    const auto put = [&out](const char* data, qint64 size) {
        if (out.write(data, size) != size)
            throw SynthesisError(QStringLiteral("The rendered audio could not be written: %1")
                                     .arg(out.errorString()));
    };
    // No events give one second of silence, 88200 bytes, without touching the SoundFont, which may
    // then be empty.
    if (events.empty()) {
        const QByteArray header = _header(2 * int64_t(kSampleRate));
        put(header.constData(), header.size());
        const QByteArray silence(2 * kSampleRate, '\0');
        put(silence.constData(), silence.size());
        return;
    }

    const int64_t total = sampleCount(events);
    const QByteArray midi = MidiWriter::write(events, bpm, gmProgram(instrument));

    // Settings, synth and player are declared in this order so that they are destroyed in reverse:
    // the player uses the synth, and the synth uses the settings.
    std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
    if (!settings) throw SynthesisError(QStringLiteral("The synthesiser could not be created."));
    fluid_settings_setnum(settings.get(), "synth.sample-rate", kSampleRate);
    fluid_settings_setint(settings.get(), "audio.period-size", 64);
    fluid_settings_setint(settings.get(), "synth.polyphony", 64);
    fluid_settings_setint(settings.get(), "synth.reverb.active", 1);
    fluid_settings_setint(settings.get(), "synth.chorus.active", 1);
    fluid_settings_setnum(settings.get(), "synth.gain", options.gain);
    // The sequencer follows the rendered samples, not the wall clock.
    fluid_settings_setstr(settings.get(), "player.timing-source", "sample");

    std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
    if (!synth) throw SynthesisError(QStringLiteral("The synthesiser could not be created."));

    fluid_sfloader_t* loader = new_fluid_defsfloader(settings.get());
    if (!loader) throw SynthesisError(QStringLiteral("The SoundFont loader could not be created."));
    // FluidSynth's own loader still parses the font; only its file access is replaced by the
    // functions above.
    fluid_sfloader_set_callbacks(loader, memOpen, memRead, memSeek, memTell, memClose);
    fluid_synth_add_sfloader(synth.get(), loader);  // the synth owns it from here

    // The name below holds the address of this local, so it must stay in place for as long as the
    // loader may open that name.
    MemoryFile source{soundFont.constData(), fluid_long_long_t(soundFont.size()), 0};
    char name[64];
    std::snprintf(name, sizeof name, "%s%p", kMemoryPrefix, static_cast<void*>(&source));
    if (soundFont.isEmpty() || fluid_synth_sfload(synth.get(), name, 1) == FLUID_FAILED)
        throw SynthesisError(QStringLiteral("The SoundFont could not be read."));

    std::unique_ptr<fluid_player_t, PlayerDeleter> player(new_fluid_player(synth.get()));
    if (!player ||
        fluid_player_add_mem(player.get(), midi.constData(), size_t(midi.size())) != FLUID_OK ||
        fluid_player_play(player.get()) != FLUID_OK)
        throw SynthesisError(QStringLiteral("The MIDI sequencer could not be started."));

    // The size is known before rendering, so the header never needs patching and the device need
    // not support seeking.
    const QByteArray header = _header(2 * total);
    put(header.constData(), header.size());
    // Exactly the planned length: the player reports "playing" for seconds
    // after its last note, so its status is never waited on.
    std::vector<float> left(kBlockFrames), right(kBlockFrames);
    std::vector<char> block(2 * size_t(kBlockFrames));
    for (int64_t done = 0; done < total;) {
        // The last block is usually shorter: 154350 samples make 37 full blocks and one of 2798.
        const int n = int(std::min<int64_t>(kBlockFrames, total - done));
        if (fluid_synth_write_float(synth.get(), n, left.data(), 0, 1, right.data(), 0, 1) !=
            FLUID_OK)
            throw SynthesisError(QStringLiteral("The synthesiser failed while rendering."));
        for (int i = 0; i < n; ++i) {
            // Going through uint16_t keeps the bit pattern and makes the shift plain: -2 becomes
            // 0xFFFE, written as FE, then FF.
            const auto v = uint16_t(mixSample(left[size_t(i)], right[size_t(i)]));
            block[2 * size_t(i)] = char(v & 0xFF);
            block[2 * size_t(i) + 1] = char(v >> 8);
        }
        put(block.data(), 2 * qint64(n));
        done += n;
    }
    fluid_player_stop(player.get());
}

QByteArray WavWriter::_header(int64_t dataBytes) {
    // Two hours of samples are 635040000 bytes, which fits 32 bits.
    const auto dataSize = uint32_t(dataBytes);
    QByteArray out;
    out.reserve(44);
    _writeStr(out, "RIFF");
    // The RIFF size leaves out the 8 bytes of its own tag and size field: 44 - 8 = 36, plus the
    // samples.
    _writeUint32LE(out, 36 + dataSize);
    _writeStr(out, "WAVE");
    _writeStr(out, "fmt ");
    _writeUint32LE(out, 16);
    _writeUint16LE(out, 1);
    _writeUint16LE(out, 1);
    _writeUint32LE(out, kSampleRate);
    // Bytes per second, 88200; the 2 and 16 that follow are bytes per frame and bits per sample.
    _writeUint32LE(out, kSampleRate * 2);
    _writeUint16LE(out, 2);
    _writeUint16LE(out, 16);
    _writeStr(out, "data");
    _writeUint32LE(out, dataSize);
    return out;
}

void WavWriter::_writeUint16LE(QByteArray& out, uint16_t value) {
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

void WavWriter::_writeUint32LE(QByteArray& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

// Appends without the terminating zero, so a four-letter tag takes exactly four bytes.
void WavWriter::_writeStr(QByteArray& out, const char* text) {
    out.append(text);
}

QByteArray WavWriter::_buildWavFromBuffer(const QByteArray& pcm16le) {
    QByteArray out = _header(pcm16le.size());
    out.append(pcm16le);
    return out;
}

// Writes each sample low byte first, so the result does not depend on the byte order of the
// machine.
QByteArray WavWriter::_buildWavFromPcm(const std::vector<int16_t>& samples) {
    QByteArray pcm;
    pcm.reserve(qsizetype(samples.size() * 2));
    for (int16_t s : samples) _writeUint16LE(pcm, uint16_t(s));
    return _buildWavFromBuffer(pcm);
}

}  // namespace md
