/*
 * Checks WavWriter from small pieces to whole files: header bytes, the mixing of one sample pair,
 * the length rule, then renders through the shipped SoundFont and a reading by ffprobe. The
 * expected sizes follow from one layout: a 44-byte header, then 2 bytes per mono sample at 44100 a
 * second, with one second added after the last event ends. The small helpers build events and turn
 * finished bytes back into numbers.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "shared/utils/asset_bundle.h"
#include "features/playback/wav_writer.h"
#include "support/test_support.h"

namespace md {
namespace {

const QByteArray& soundFont() {
    // Loaded on the first call and kept for the whole run, so the tests share one copy.
    static const QByteArray bytes = loadAssetBytes(QStringLiteral("assets/sf2/melodrift_gm.sf2"));
    return bytes;
}

NoteEvent note(int midi, double start, double duration, bool rest = false) {
    // The constructor takes the duration before the start, the reverse of this helper's order.
    NoteEvent e(midi, duration, start, 0, 0, 120);
    e.isRest = rest;
    return e;
}

uint32_t u32(const QByteArray& b, int at) {
    // Each byte goes through uint8_t first: where char is signed, 0xFF would otherwise widen to -1
    // and set all the higher bits.
    return uint8_t(b[at]) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t u16(const QByteArray& b, int at) {
    return uint8_t(b[at]) | uint16_t(uint8_t(b[at + 1])) << 8;
}

std::vector<int16_t> samplesOf(const QByteArray& wav) {
    std::vector<int16_t> out;
    // Samples begin after the 44-byte header. The cast restores the sign, so bytes FE FF give
    // 0xFFFE and then -2.
    for (int i = 44; i + 1 < wav.size(); i += 2) out.push_back(int16_t(u16(wav, i)));
    return out;
}

// The bounds are sample indexes. The divisor is the requested range, so samples missing past the
// end count as silence, and max avoids dividing by zero for an empty range.
double rms(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to && i < s.size(); ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / double(std::max<size_t>(1, to - from)));
}

TEST(WavWriter, HeaderDescribesMono16Bit44100) {
    const QByteArray wav = WavWriter::_buildWavFromPcm({1, -2, 32767});
    ASSERT_EQ(wav.size(), 50);
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out its own tag and length field: 50 - 8 = 42.
    EXPECT_EQ(u32(wav, 4), 42u);
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1);
    EXPECT_EQ(u16(wav, 22), 1);
    EXPECT_EQ(u32(wav, 24), 44100u);
    EXPECT_EQ(u32(wav, 28), 88200u);
    EXPECT_EQ(u16(wav, 32), 2);
    EXPECT_EQ(u16(wav, 34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(u32(wav, 40), 6u);
    EXPECT_EQ(wav.mid(44), QByteArray::fromHex("0100feffff7f"));
    EXPECT_EQ(WavWriter::_buildWavFromBuffer(QByteArray::fromHex("0100feffff7f")), wav);
}

TEST(WavWriter, MixTruncatesTowardZeroAndSaturates) {
    struct Case {
        float l, r;
        int16_t out;
    };
    // The results match the mean of both channels times 32768: 0.1 and 0.1 give 3276.8, cut to
    // 3276, and the negative pair gives -3276, not -3277. Full scale is lopsided: 1.0 would be
    // 32768 and is held at 32767, while -1.0 fits exactly. NaN becomes silence.
    const Case cases[] = {
        {0.5f, 0.5f, 16384},    {0.00005f, 0.0f, 0}, {-0.00005f, 0.0f, 0},   {0.1f, 0.1f, 3276},
        {-0.1f, -0.1f, -3276},  {1.5f, 1.5f, 32767}, {-1.5f, -1.5f, -32768}, {1.0f, 1.0f, 32767},
        {-1.0f, -1.0f, -32768}, {NAN, 0.f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WavWriter::mixSample(c.l, c.r), c.out) << c.l << "+" << c.r;
}

TEST(WavWriter, LengthIsTheEndPlusOneSecond) {
    EXPECT_EQ(WavWriter::sampleCount({}), 44100);
    EXPECT_EQ(WavWriter::sampleCount({note(60, 0, 1)}), 88200);
    // Rests count towards the length: the last one ends at 2.5 s, and 3.5 s x 44100 is 154350.
    EXPECT_EQ(WavWriter::sampleCount({note(60, 0, 1), note(0, 2, 0.5, true)}), 154350);
    // A part of a sample rounds up: 1.00001 s is 44100.441 samples, so 44101.
    EXPECT_EQ(WavWriter::sampleCount({note(60, 0.00001, 0)}), 44101);
    EXPECT_THROW(WavWriter::sampleCount({note(60, 1e9, 1)}), SynthesisError);
}

// One note of 13 hours would render 4 GB: the length is refused before any
// rendering, with a sentence that says why.
TEST(WavWriter, ARenderedFileHasAtMostTwoHours) {
    // The added second counts towards the limit: 7199 + 1 is exactly 7200 s and still allowed.
    EXPECT_EQ(WavWriter::sampleCount({note(60, 0, 7199)}), int64_t(7200) * 44100);
    // Minutes round up, so a score just over the limit never reads as 2 h 00 min: 7199.5 + 1 =
    // 7200.5 s gives 2 h 01 min.
    const struct {
        double seconds;
        const char* says;
    } refused[] = {
        {7199.5, "This score plays for 2 h 01 min; an audio file can hold at most 2 hours."},
        {13 * 3600.0, "This score plays for 13 h 01 min; an audio file can hold at most 2 hours."},
        {INFINITY, "This score plays without end; an audio file can hold at most 2 hours."},
    };
    for (const auto& c : refused) {
        try {
            WavWriter::synthesize({note(60, 0, c.seconds)}, soundFont(), 120, Instrument::piano);
            ADD_FAILURE() << c.seconds << " s rendered";
        } catch (const WavTooLongError& e) {
            EXPECT_EQ(e.message().toStdString(), c.says);
        }
    }
}

// A device that keeps only what it is told about the writes it receives.
class CountingDevice : public QIODevice {
public:
    qint64 total = 0, largest = 0, writes = 0;
    QByteArray head;
    qint64 failAfter = -1;  // refuse writes once this many bytes arrived
    // QIODevice refuses writes until it is open, so the device opens itself.
    CountingDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        // The check comes before the count, so the write that crosses the limit is still taken
        // whole and the next one fails.
        if (failAfter >= 0 && total >= failAfter) return -1;
        if (head.size() < 44) head.append(data, std::min<qint64>(size, 44 - head.size()));
        total += size;
        largest = std::max(largest, size);
        ++writes;
        return size;
    }
};

TEST(WavWriter, RenderingStreamsIntoTheDeviceInBlocks) {
    const std::vector<NoteEvent> events = {note(60, 0, 1), note(64, 9, 1)};
    CountingDevice device;
    WavWriter::synthesizeTo(device, events, soundFont(), 120, Instrument::piano);
    const int64_t samples = WavWriter::sampleCount(events);
    EXPECT_EQ(device.total, 44 + 2 * samples);
    // head keeps the first 44 bytes as they arrived, so a match shows that the sizes are right
    // from the start, not patched in after rendering.
    EXPECT_EQ(device.head,
              WavWriter::synthesize(events, soundFont(), 120, Instrument::piano).left(44));
    // Eleven seconds arrive in blocks of at most 4096 samples, never whole.
    EXPECT_LE(device.largest, 2 * 4096);
    // The score ends at 10 s, so 11 s make 970200 bytes, and 970200 / 8192 gives at least 118
    // writes.
    EXPECT_GE(device.writes, 2 * samples / (2 * 4096));

    CountingDevice full;
    // The limit falls early in the 970200 bytes, so the failure comes in the middle of rendering
    // and must surface as an exception.
    full.failAfter = 100000;
    EXPECT_THROW(WavWriter::synthesizeTo(full, events, soundFont(), 120, Instrument::piano),
                 SynthesisError);
}

TEST(WavWriter, AnEmptyListIsOneSecondOfSilenceWithoutTheSynthesiser) {
    const QByteArray wav =
        WavWriter::synthesize({}, QByteArray("not a soundfont"), 120, Instrument::piano);
    ASSERT_EQ(wav.size(), 88244);
    EXPECT_EQ(wav.mid(44), QByteArray(88200, '\0'));
}

TEST(WavWriter, RendersThroughTheShippedSoundFont) {
    const QByteArray wav =
        WavWriter::synthesize({note(60, 0, 1)}, soundFont(), 120, Instrument::piano);
    ASSERT_EQ(wav.size(), 44 + 2 * 88200);
    const std::vector<int16_t> s = samplesOf(wav);
    EXPECT_GT(rms(s, 0, 44100), 100.0);                      // the note sounds
    EXPECT_LT(rms(s, 80000, 88200), rms(s, 0, 44100) / 10);  // and dies away

    // A trailing rest lengthens the file and stays silent.
    const QByteArray longer = WavWriter::synthesize({note(60, 0, 0.5), note(0, 0.5, 2.0, true)},
                                                    soundFont(), 120, Instrument::piano);
    EXPECT_EQ(longer.size(), 44 + 2 * int(std::ceil(3.5 * 44100)));
    // The window starts 1.5 s after the note ends. The bound is 30 rather than 0, which leaves
    // room for a faint tail.
    EXPECT_LT(rms(samplesOf(longer), 44100 * 2, 44100 * 3), 30.0);
}

TEST(WavWriter, InstrumentsSoundDifferent) {
    const std::vector<NoteEvent> melody = {note(67, 0, 0.5), note(72, 0.5, 0.5)};
    const auto piano =
        samplesOf(WavWriter::synthesize(melody, soundFont(), 120, Instrument::piano));
    const auto violin =
        samplesOf(WavWriter::synthesize(melody, soundFont(), 120, Instrument::violin));
    // The length comes from the events alone, so a change of instrument must not alter it.
    ASSERT_EQ(piano.size(), violin.size());
    EXPECT_NE(piano, violin);
    // Rendering is deterministic: one synthesiser per call, nothing shared.
    EXPECT_EQ(piano, samplesOf(WavWriter::synthesize(melody, soundFont(), 120, Instrument::piano)));
}

TEST(WavWriter, TheGainIsAParameter) {
    const std::vector<NoteEvent> chord = {note(60, 0, 1), note(64, 0, 1), note(67, 0, 1)};
    const auto quiet =
        samplesOf(WavWriter::synthesize(chord, soundFont(), 120, Instrument::piano, {0.1}));
    const auto loud =
        samplesOf(WavWriter::synthesize(chord, soundFont(), 120, Instrument::piano, {0.4}));
    // Amplitude grows in step with the gain, so 0.4 over 0.1 gives 4. Samples held at full scale
    // in the loud render would pull the ratio down.
    EXPECT_NEAR(rms(loud, 0, 44100) / rms(quiet, 0, 44100), 4.0, 0.5);
}

TEST(WavWriter, ABadSoundFontIsATypedError) {
    // The cases are no data, a RIFF start followed by junk, and a real SoundFont cut short. The
    // explicit 20 keeps the bytes after the first zero, where a plain C string would end.
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("RIFF\x10\0\0\0sfbkjunkjunk", 20), soundFont().left(5000)})
        EXPECT_THROW(WavWriter::synthesize({note(60, 0, 1)}, bad, 120, Instrument::piano),
                     SynthesisError);
}

TEST(WavWriter, FfprobeReadsTheFileAsPcmMono44100) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(WavWriter::synthesize({note(60, 0, 0.5), note(64, 0.5, 0.5)}, soundFont(), 120,
                                     Instrument::flute));
    // Closing flushes buffered bytes; without it ffprobe could see a shorter file.
    file.close();
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries",
                            "stream=codec_name,channels,sample_rate:format=duration", "-of",
                            "default=noprint_wrappers=1", path});
    // This also fails when ffprobe cannot be started, so the test needs it on the search path.
    ASSERT_TRUE(probe.waitForFinished(20000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(out.contains("codec_name=pcm_s16le")) << out.toStdString();
    EXPECT_TRUE(out.contains("channels=1")) << out.toStdString();
    EXPECT_TRUE(out.contains("sample_rate=44100")) << out.toStdString();
    // The last note ends at 1 s, and the added second makes 2.
    EXPECT_TRUE(out.contains("duration=2.000000")) << out.toStdString();
}

}  // namespace
}  // namespace md
