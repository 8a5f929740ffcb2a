/*
 * Checks the plain functions behind the playback controls: tempo, transposition, key menu, zoom,
 * measures, instrument icons and export choices. They take the current value and return the next
 * value, a label or whether a button is enabled, so most tests are tables of inputs and results.
 * Values outside a control's range are passed in on purpose, since results have to stay within the
 * limits even then. The key menu tests build on one another: the written tonic comes from the key
 * signature, and the moves are counted from it.
 */
#include <gtest/gtest.h>

#include "features/playback/playback_state.h"
#include "features/score_viewer/data/instrument_icon_svg.h"
#include "features/score_viewer/data/playback_controls.h"
#include "features/score_viewer/data/score_export.h"

namespace md {
namespace {

TEST(TempoControls, EveryStepSendsATempoWithin40To240) {
    struct Case {
        int bpm;
        std::array<int, 6> sent;  // for -10, -5, -1, +1, +5, +10
    };
    // The step is added first and the sum is then limited. 300 - 10 = 290 gives 240, where
    // limiting first would give 230; likewise 20 + 10 = 30 gives 40, not 50.
    const Case cases[] = {
        {240, {230, 235, 239, 240, 240, 240}}, {43, {40, 40, 42, 44, 48, 53}},
        {300, {240, 240, 240, 240, 240, 240}}, {20, {40, 40, 40, 40, 40, 40}},
        {0, {40, 40, 40, 40, 40, 40}},         {-5, {40, 40, 40, 40, 40, 40}},
    };
    for (const Case& c : cases)
        for (size_t i = 0; i < kTempoSteps.size(); ++i)
            EXPECT_EQ(steppedTempo(c.bpm, kTempoSteps[i]), c.sent[i])
                << c.bpm << " " << kTempoSteps[i];
}

TEST(TempoControls, RingIsEmptyBelowAndFullAboveTheRange) {
    EXPECT_DOUBLE_EQ(tempoRingFraction(40), 0);
    // The range is 200 wide, so 140 is (140 - 40) / 200 = 0.5.
    EXPECT_DOUBLE_EQ(tempoRingFraction(140), 0.5);
    EXPECT_DOUBLE_EQ(tempoRingFraction(240), 1);
    EXPECT_DOUBLE_EQ(tempoRingFraction(20), 0);
    EXPECT_DOUBLE_EQ(tempoRingFraction(0), 0);
    EXPECT_DOUBLE_EQ(tempoRingFraction(-30), 0);
    EXPECT_DOUBLE_EQ(tempoRingFraction(300), 1);
    // The slider limits the tempo to the same range but stays in BPM instead of a fraction.
    EXPECT_EQ(tempoSliderPosition(300), 240);
    EXPECT_EQ(tempoSliderPosition(0), 40);
    EXPECT_EQ(tempoSliderPosition(95), 95);
}

TEST(TransposeControls, StepperStopsAtTwelveEachWay) {
    EXPECT_FALSE(canTransposeUp(12));
    EXPECT_TRUE(canTransposeDown(12));
    EXPECT_FALSE(canTransposeDown(-12));
    EXPECT_TRUE(canTransposeUp(-12));
    // A value already past the limit must not be stepped further, so testing for equality with 12
    // would not do.
    EXPECT_FALSE(canTransposeUp(20));
    EXPECT_TRUE(canTransposeUp(11));
}

TEST(KeyMenu, DMajorReachesEachKeyByTheShortestMove) {
    // Two fifths up from C: a signature of two sharps, which reads as D major when no mode is
    // given.
    const std::optional<int> d = 2;
    const auto entries = keyMenuEntries(d, std::nullopt, 0);
    ASSERT_EQ(entries.size(), 12u);
    // Exactly one entry is ticked, the written key, as the shift is 0.
    for (const KeyMenuEntry& e : entries)
        EXPECT_EQ(e.current, e.name == QStringLiteral("D")) << e.name.toStdString();
    EXPECT_EQ(semitoneForKey(7, d, std::nullopt), 5);   // G
    // The distance is taken modulo 12 into -5..6: A is 9 - 2 = 7 semitones up, so the move is 7 -
    // 12 = -5.
    EXPECT_EQ(semitoneForKey(9, d, std::nullopt), -5);  // A, not +7
    EXPECT_EQ(semitoneForKey(1, d, std::nullopt), -1);  // C#
    EXPECT_EQ(semitoneForKey(2, d, std::nullopt), 0);   // the written key
    EXPECT_EQ(semitoneForKey(8, d, std::nullopt), 6);   // Ab: six up, the most
}

TEST(KeyMenu, AnOctaveUpInCTicksCAndDropsTheOctave) {
    const auto entries = keyMenuEntries(0, std::nullopt, 12);
    // Entries are indexed by pitch class from C, and a shift of 12 comes back to index 0.
    EXPECT_TRUE(entries[0].current);
    // semitoneForKey is not told the present shift, so picking the ticked C gives 0 and not 12.
    EXPECT_EQ(semitoneForKey(0, 0, std::nullopt), 0);
}

TEST(KeyMenu, MinorKeysAreNamedWithM) {
    const std::optional<QString> minor = QStringLiteral("minor");
    const auto entries = keyMenuEntries(0, minor, 0);
    EXPECT_EQ(entries.front().name, QStringLiteral("Cm"));
    EXPECT_EQ(entries.back().name, QStringLiteral("Bm"));
    // With no sharps or flats the minor tonic is A, pitch class 9.
    EXPECT_TRUE(entries[9].current);
    EXPECT_EQ(entries[9].name, QStringLiteral("Am"));
    PlaybackState s;
    s.originalMode = minor;
    // The state names the key by its own route, and it has to agree with the menu.
    EXPECT_EQ(s.transposedKeyName(), QStringLiteral("Am"));
}

TEST(KeyMenu, TonicFollowsTheKeySignature) {
    struct Case {
        std::optional<int> fifths;
        std::optional<QString> mode;
        int tonic;
    };
    // A major tonic is 7 * fifths modulo 12: 7 gives 49, so 1, and -7 gives -49, so 11. Minor adds
    // 9, so one sharp gives 7 + 9 = 16, so 4. Nine fifths count as no signature, where the formula
    // would give 3.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0},  // no key signature reads as C major
        {std::nullopt, QStringLiteral("minor"), 9},
        {1, std::nullopt, 7},
        {-1, std::nullopt, 5},
        {7, std::nullopt, 1},
        {-7, std::nullopt, 11},
        {1, QStringLiteral("minor"), 4},
        {-1, QStringLiteral("minor"), 2},
        {9, std::nullopt, 0},  // out of range
        {9, QStringLiteral("minor"), 9},
    };
    for (const Case& c : cases) EXPECT_EQ(writtenTonic(c.fifths, c.mode), c.tonic);
}

TEST(ZoomControls, StepsStayWithinHalfAndOneAndAHalf) {
    EXPECT_FALSE(canZoomOut(0.5));
    EXPECT_TRUE(canZoomIn(0.5));
    EXPECT_FALSE(canZoomIn(1.5));
    // A step is 0.05, so 0.52 would go to 0.47 and is held at 0.5; 1.48 is held at 1.5 in the same
    // way.
    EXPECT_DOUBLE_EQ(zoomedOut(0.52), 0.5);
    EXPECT_EQ(zoomPercentText(zoomedOut(0.52)), QStringLiteral("50%"));
    EXPECT_DOUBLE_EQ(zoomedIn(1.48), 1.5);
    // 0.8 + 0.05 need not be the exact double nearest 0.85, hence the tolerance.
    EXPECT_NEAR(zoomedIn(0.8), 0.85, 1e-9);
    EXPECT_EQ(zoomPercentText(0.8), QStringLiteral("80%"));
    EXPECT_EQ(zoomPercentText(0.85), QStringLiteral("85%"));
}

TEST(MeasureControls, ButtonsAndLabels) {
    struct Case {
        int current, total;
        bool previous, next;
    };
    // Measures count from 0 and `total` is itself a measure that can be reached: 11 of 11 is the
    // last one, labelled "m. 12". With 0 of 0 there is nowhere to go.
    const Case cases[] = {
        {0, 11, false, true}, {11, 11, true, false}, {0, 0, false, false}, {5, 11, true, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(canGoToPreviousMeasure(c.current), c.previous) << c.current << "/" << c.total;
        EXPECT_EQ(canGoToNextMeasure(c.current, c.total), c.next) << c.current << "/" << c.total;
    }
    EXPECT_EQ(measureLabel(0), QStringLiteral("m. 1"));
    EXPECT_EQ(measureLabel(11), QStringLiteral("m. 12"));
    // The slider moves in fractions, which go to the nearest measure and are not cut down to 10.
    EXPECT_EQ(sliderMeasure(10.6), 11);
}

TEST(InstrumentIcon, ColourTextDropsTheAlpha) {
    EXPECT_EQ(svgColorText(Qt::white), QStringLiteral("#ffffff"));
    EXPECT_EQ(svgColorText(QColor(0xF3, 0xC9, 0x69)), QStringLiteral("#f3c969"));
    // fromRgba reads the value as AARRGGBB, so 0x80 is the alpha and the rest is the colour of the
    // line above.
    EXPECT_EQ(svgColorText(QColor::fromRgba(0x80F3C969)), QStringLiteral("#f3c969"));
}

TEST(InstrumentIcon, SvgRootAndFilledShapesCarryTheColour) {
    const QString svg = instrumentSvg(Instrument::piano, 16, QColor(0xF3, 0xC9, 0x69));
    // Only width and height follow the requested size; the viewBox stays 28 units, so the drawing
    // scales.
    EXPECT_TRUE(svg.contains(QStringLiteral("width=\"16\" height=\"16\" viewBox=\"0 0 28 28\"")));
    EXPECT_TRUE(svg.contains(QStringLiteral("stroke=\"#f3c969\" stroke-width=\"1.4\"")));
    EXPECT_TRUE(svg.contains(QStringLiteral("stroke-linecap=\"round\" stroke-linejoin=\"round\"")));
    // Filled shapes need the colour as their fill and no stroke, since the root sets only a stroke
    // colour here.
    EXPECT_EQ(svg.count(QStringLiteral("fill=\"#f3c969\" stroke=\"none\"")), 3);
    for (Instrument i : allInstruments())
        EXPECT_TRUE(instrumentSvg(i, 20, Qt::white).endsWith(QStringLiteral("</svg>")));
    EXPECT_EQ(instrumentLabel(Instrument::clarinet), QStringLiteral("Clarinet"));
}

TEST(ExportFormats, LabelsSubtitlesAndWhatEachRequestCarries) {
    // Only audio names the instrument. MIDI shows the tempo alone, and the file formats show their
    // extension.
    EXPECT_EQ(exportFormatSubtitle(ExportFormat::audio, Instrument::piano, 80),
              QStringLiteral("Piano · 80 BPM"));
    EXPECT_EQ(exportFormatSubtitle(ExportFormat::midi, Instrument::violin, 96),
              QStringLiteral("96 BPM"));
    EXPECT_EQ(exportFormatSubtitle(ExportFormat::pdf, Instrument::violin, 96),
              QStringLiteral(".pdf"));
    EXPECT_EQ(exportFormatSubtitle(ExportFormat::musicXml, Instrument::piano, 80),
              QStringLiteral(".musicxml"));
    EXPECT_EQ(exportFormatLabel(ExportFormat::audio), QStringLiteral("Audio (WAV)"));
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(exportRequestFor(ExportFormat::audio, 80, Instrument::flute),
              (ExportRequest{ExportFormat::audio, 80, Instrument::flute}));
    // A request carries only what its format uses: the flute is dropped for MIDI, and the tempo as
    // well for an image.
    EXPECT_EQ(exportRequestFor(ExportFormat::midi, 80, Instrument::flute),
              (ExportRequest{ExportFormat::midi, 80, std::nullopt}));
    EXPECT_EQ(exportRequestFor(ExportFormat::image, 80, Instrument::flute),
              (ExportRequest{ExportFormat::image, std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace md
