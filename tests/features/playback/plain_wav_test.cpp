// The plain WAV reader gives what the media library gives, and leaves it
// every file it cannot read exactly.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>

#include "core/assets.h"
#include "core/media_library.h"
#include "features/playback/pcm_decoding_entry.h"
#include "features/playback/plain_wav.h"

namespace md {
namespace {

// Builds small WAV files in memory from a description and compares two decoders on them. A shape
// goes through wavFile, which writes header, chunks and samples byte by byte; the plain reader
// then gets the bytes, and the media library gets the same content as a file on disk. Where the
// plain reader accepts a file, its samples must equal the library's exactly; where a shape departs
// from what it handles, it must return nothing so that the library takes over.
struct WavShape {
    int rate = 44100;
    int channels = 1;
    int bits = 16;
    int encoding = 1;  // PCM
    // At the default rate, 441 frames are 10 ms.
    int frames = 441;
    bool listChunkFirst = false;  // an odd-length chunk before the format
    int cutBytes = 0;             // taken off the end of the file
    bool dataBeforeFormat = false;
};

// WAV numbers are little-endian, so the low byte goes first: 44100, which is 0xAC44, is written as
// 44 AC.
void put16(QByteArray& b, int v) {
    b.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
}
void put32(QByteArray& b, std::uint32_t v) {
    put16(b, int(v & 0xffff));
    put16(b, int(v >> 16));
}
// The size field counts the body without the padding that keeps chunks on even offsets. A 15-byte
// body is stored with size 15 but takes 8 + 15 + 1 = 24 bytes.
QByteArray chunk(const char* id, const QByteArray& body) {
    QByteArray b(id, 4);
    put32(b, std::uint32_t(body.size()));
    b += body;
    if (body.size() % 2) b.append('\0');
    return b;
}

// A sweep over the whole range, so that rounding and sign both show.
QByteArray wavFile(const WavShape& s) {
    QByteArray fmt;
    put16(fmt, s.encoding);
    put16(fmt, s.channels);
    put32(fmt, std::uint32_t(s.rate));
    // Bytes per second: 16-bit stereo at 44100 gives 176400.
    put32(fmt, std::uint32_t(s.rate * s.channels * s.bits / 8));
    put16(fmt, s.channels * s.bits / 8);
    put16(fmt, s.bits);
    QByteArray data;
    for (int i = 0; i < s.frames; ++i) {
        for (int c = 0; c < s.channels; ++c) {
            // The channels differ in phase and in height, so swapped or mixed channels cannot pass
            // as equal.
            const double x = std::sin(i * 0.07 + c) * (c ? 20000.0 : 32767.0);
            const int v = int(std::lround(x));
            // 8-bit WAV samples are unsigned around 128, so 32767 becomes 255. Wider ones are
            // signed, low byte first, and scaled up: 0x1234 in 24 bits is 0x123400, written 00 34
            // 12.
            if (s.bits == 8)
                data.append(char((v >> 8) + 128));
            else
                for (int byte = 0; byte < s.bits / 8; ++byte)
                    data.append(char((v << (s.bits - 16)) >> (8 * byte)));
        }
    }
    QByteArray body("WAVE");
    // The length is given because the text has zeros inside; 15 takes in the literal's closing
    // zero as well, which makes the chunk odd.
    if (s.listChunkFirst) body += chunk("LIST", QByteArray("INFOISFT\3\0\0\0md", 15));
    if (s.dataBeforeFormat)
        body += chunk("data", data) + chunk("fmt ", fmt);
    else
        body += chunk("fmt ", fmt) + chunk("data", data);
    QByteArray file("RIFF");
    put32(file, std::uint32_t(body.size()));
    file += body;
    // Cut after the sizes are written, so the header promises more bytes than the file holds.
    file.chop(s.cutBytes);
    return file;
}

// Goes straight to the media library's entry point, so the comparison does not pass through
// decodeToStereoPcm, which is itself under test.
std::vector<std::int16_t> mediaLibraryDecode(const QString& path, int rate) {
    return mediaEntry<PcmDecodingEntry>(kPcmDecodingEntry).decodeToStereoPcm(path, rate);
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PlainWav, GivesTheMediaLibrarysSamplesForTheAppsOwnAndOtherPlainFiles) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString path;
    };
    std::vector<Case> cases{
        {"metronome tick", assetPath(QStringLiteral("assets/audio/metronome_tick.wav"))},
        {"metronome accent", assetPath(QStringLiteral("assets/audio/metronome_accent.wav"))},
        {"lock", assetPath(QStringLiteral("assets/audio/lock.wav"))},
    };
    const std::vector<std::pair<const char*, WavShape>> made{
        {"mono sweep", {}},
        {"stereo sweep", {.channels = 2}},
        {"stereo after an odd chunk", {.channels = 2, .frames = 1000, .listChunkFirst = true}},
    };
    for (const auto& [name, shape] : made) {
        const QString path = dir.filePath(QString::fromLatin1(name) + QStringLiteral(".wav"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(wavFile(shape));
        // Closing flushes the buffered bytes before the decoders open the file.
        f.close();
        cases.push_back({name, path});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plain = plainWavAsStereo(readAll(c.path), 44100);
        ASSERT_TRUE(plain.has_value());
        const auto media = mediaLibraryDecode(c.path, 44100);
        ASSERT_EQ(plain->size(), media.size());
        // Compared as one truth value, so a mismatch does not print the sample arrays.
        EXPECT_TRUE(*plain == media) << "the samples differ from the media library's";
        EXPECT_TRUE(decodeToStereoPcm(c.path, 44100) == media);
    }
}

TEST(PlainWav, LeavesEveryOtherFileToTheMediaLibrary) {
    const std::vector<std::pair<const char*, WavShape>> others{
        {"another rate", {.rate = 22050}},
        {"8-bit", {.bits = 8}},
        {"24-bit", {.bits = 24}},
        {"three channels", {.channels = 3}},
        {"floating point", {.bits = 32, .encoding = 3}},
        {"cut short", {.cutBytes = 3}},
        {"data before its format", {.dataBeforeFormat = true}},
    };
    for (const auto& [name, shape] : others) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(plainWavAsStereo(wavFile(shape), 44100).has_value());
    }
    EXPECT_FALSE(plainWavAsStereo(QByteArray("ID3\4\0\0\0\0\0\0\0\0 not a wave"), 44100));
    EXPECT_FALSE(plainWavAsStereo(QByteArray("RIFF"), 44100));

    // Still decoded, by the media library: resampled to the rate asked for.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("slow.wav"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wavFile({.rate = 22050, .frames = 2205}));
    f.close();
    const auto pcm = decodeToStereoPcm(path, 44100);
    // 2205 frames at 22050 are 0.1 s, or 4410 at 44100. The size is halved because left and right
    // alternate, and the margin allows for the resampler's edges.
    EXPECT_NEAR(double(pcm.size() / 2), 4410.0, 64.0);
}

}  // namespace
}  // namespace md
