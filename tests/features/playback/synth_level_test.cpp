// How loud playback is: the default scores rendered through a synthesiser
// set up as the live one must peak in a comfortable range without clipping.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cstdio>

#include "core/assets.h"
#include "features/playback/timeline/midi_generator.h"
#include "features/playback/midi_service.h"
#include "features/playback/synth_render.h"
#include "shared/utils/mxl_reader.h"

namespace md {
namespace {

// An .mxl file is a zip container, so its bytes must go through the extractor and not be read as
// text. The suffix test is case-sensitive, and a file that cannot be opened gives an empty string.
QString scoreText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    return path.endsWith(QLatin1String(".mxl")) ? extractMusicXmlFromMxl(bytes)
                                                 : QString::fromUtf8(bytes);
}

TEST(SynthLevel, DefaultScoresPeakBetweenMinus12AndMinus3DbfsWithoutClipping) {
    const QString soundFont = assetPath(QString::fromLatin1(MidiService::kSoundFontAsset));
    ASSERT_TRUE(QFile::exists(soundFont)) << soundFont.toStdString();
    const QDir scores(assetPath(QStringLiteral("assets/scores")));
    const QStringList files =
        scores.entryList({QStringLiteral("*.mxl"), QStringLiteral("*.musicxml")}, QDir::Files);
    // A fixed count makes a missing score fail instead of shrinking the loop without notice.
    // Adding a default score means raising this number.
    ASSERT_EQ(files.size(), 4);
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const std::vector<NoteEvent> events = MidiGenerator::parse(scoreText(scores.filePath(name)), 120);
        ASSERT_FALSE(events.empty());
        const RenderedLevel level = renderTimelineLevel(events, soundFont);
        std::printf("[          ] %s peaks at %.1f dBFS\n", qPrintable(name), level.peakDbfs());
        // In amplitude, -12 dBFS is about 0.25 of full scale and -3 dBFS about 0.71, so a pass
        // leaves headroom above the loudest sample.
        EXPECT_GE(level.peakDbfs(), -12.0);
        EXPECT_LE(level.peakDbfs(), -3.0);
        EXPECT_EQ(level.clippedSamples, 0);
    }
}

}  // namespace
}  // namespace md
