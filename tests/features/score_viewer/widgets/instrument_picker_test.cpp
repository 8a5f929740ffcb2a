/*
 * Checks the ways to pick and show an instrument. The sheet hands its choice to a close callback
 * as a QVariant, which instrumentFromSheetValue turns back into an instrument or into nothing,
 * while the menu button passes an instrument straight to its callback. The icons are judged by
 * their pixels and the chip by its text and its tap.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>

#include "features/score_viewer/viewer_rig.h"
#include "features/score_viewer/widgets/instrument_chip.h"
#include "features/score_viewer/widgets/instrument_picker.h"

namespace md {
namespace {

TEST(InstrumentSheet, ARowTapClosesWithItsInstrument) {
    std::optional<QVariant> closed;
    InstrumentSheet sheet(Instrument::violin, [&](QVariant v) { closed = v; });
    sheet.tapRow(Instrument::flute);
    ASSERT_TRUE(closed);
    EXPECT_EQ(instrumentFromSheetValue(*closed), Instrument::flute);
    EXPECT_EQ(instrumentFromSheetValue(QVariant()), std::nullopt);  // dismissed
    // A number that stands for no instrument gives nothing, like a dismissal, instead of being
    // cast to an invalid value.
    EXPECT_EQ(instrumentFromSheetValue(QVariant(17)), std::nullopt);
}

TEST(InstrumentMenuButton, PickingSendsEvenTheInstrumentInUse) {
    std::vector<Instrument> picked;
    InstrumentMenuButton button(Instrument::guitar, [&](Instrument i) { picked.push_back(i); });
    button.tap();
    QMenu* menu = button.menu();
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    for (QAction* a : menu->actions()) labels << a->text();
    EXPECT_EQ(labels, (QStringList{"Piano", "Violin", "Flute", "Guitar", "Clarinet"}));
    EXPECT_TRUE(menu->actions()[3]->isChecked());
    // The instrument in use is also the highlighted row, not just the ticked one.
    EXPECT_EQ(menu->activeAction(), menu->actions()[3]);
    // Row 3 is the guitar the button already shows, and picking it must still reach the callback.
    menu->actions()[3]->trigger();
    menu->actions()[4]->trigger();
    EXPECT_EQ(picked, (std::vector<Instrument>{Instrument::guitar, Instrument::clarinet}));
    menu->close();
    EXPECT_EQ(button.toolTip(), QStringLiteral("Select Instrument"));
}

TEST(InstrumentIconWidget, DrawsInItsColour) {
    for (Instrument i : allInstruments()) {
        const QImage img = instrumentIconPixmap(i, 20, QColor(0xF3, 0xC9, 0x69), 1).toImage();
        int accent = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor c = img.pixelColor(x, y);
                // Counts the pixels close to the gold asked for, whose red is 243 and blue 105.
                // The alpha limit leaves out faint edge pixels, and each match adds one.
                accent += c.alpha() > 120 && c.red() > 200 && c.blue() < 140;
            }
        EXPECT_GT(accent, 5) << int(i);
    }
}

TEST(InstrumentChip, ShowsTheNameAndTaps) {
    InstrumentChip chip(Instrument::clarinet);
    EXPECT_EQ(chip.text(), QStringLiteral("Clarinet"));
    int taps = 0;
    chip.onTap = [&] { ++taps; };
    chip.tap();
    EXPECT_EQ(taps, 1);
}

}  // namespace
}  // namespace md
