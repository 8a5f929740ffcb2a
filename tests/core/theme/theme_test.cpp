/*
 * Checks the light and dark themes first as plain values and then as Qt shows them. The first test
 * only reads styles, colours and the palette. The other two load the shipped fonts before they lay
 * out a real button or shape real titles, since the themes name their fonts by family and Qt
 * quietly substitutes another font for a name it does not know. Those two need Qt's application
 * object to exist already.
 */
#include <gtest/gtest.h>

#include <QGlyphRun>
#include <QPushButton>
#include <QRawFont>
#include <QTextLayout>
#include <QVBoxLayout>

#include "core/theme/app_fonts.h"
#include "core/theme/app_theme.h"

using namespace md;

namespace {

TEST(Theme, FamiliesColoursAndBackgrounds) {
    const ThemeData light = AppTheme::light(), dark = AppTheme::dark();
    for (int i = 0; i < kTextRoleCount; ++i) {
        const auto role = static_cast<TextRole>(i);
        // The first comparison relies on the order of the enum: everything up to titleSmall uses
        // the display family. A role inserted before titleSmall falls into that group as well.
        const QString family = role <= TextRole::titleSmall      ? AppFonts::display
                               : role == TextRole::labelSmall ? AppFonts::mono
                                                              : AppFonts::body;
        EXPECT_EQ(light.style(role).family, family) << i;
        EXPECT_EQ(light.style(role).color, QColor::fromRgba(0xFF060D18));
        EXPECT_EQ(dark.style(role).color, QColor(Qt::white));
    }
    EXPECT_EQ(light.scaffoldBackground, QColor::fromRgba(0xFFF3EFE6));
    EXPECT_EQ(dark.scaffoldBackground, QColor::fromRgba(0xFF0A1422));
    EXPECT_EQ(light.scheme.primary, QColor::fromRgba(0xFF0A1422));
    EXPECT_EQ(dark.scheme.primary, QColor::fromRgba(0xFFF3C969));
    EXPECT_FALSE(dark.scheme.tertiary.has_value());
    EXPECT_TRUE(light.hasComponentStyles);
    // The dark theme has no style sheet, so its colours reach widgets through the palette, which
    // is why the palette is checked below.
    EXPECT_TRUE(dark.styleSheet().isEmpty());
    EXPECT_EQ(light.desktopTransition, PageTransition::none);
    // Dark views that set no colour of their own: white text on navy.
    const QPalette p = dark.palette();
    EXPECT_EQ(p.color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(p.color(QPalette::Window), QColor::fromRgba(0xFF0A1422));
}

TEST(Theme, ShippedFontsLoadAndFilledButtonsFillTheirWidth) {
    const QStringList families = AppFonts::load();
    for (const QString& f : {AppFonts::display, AppFonts::body, AppFonts::mono})
        EXPECT_TRUE(families.contains(f)) << f.toStdString() << " (run scripts/fonts.sh)";
    QWidget parent;
    parent.setStyleSheet(AppTheme::light().styleSheet());
    auto* lay = new QVBoxLayout(&parent);
    auto* button = new QPushButton(QStringLiteral("Continue"), &parent);
    // The style sheet selects on this property. It is set before the widget is shown because Qt
    // does not re-evaluate such selectors by itself when a property changes later.
    button->setProperty("md", QStringLiteral("filled"));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lay->addWidget(button);
    parent.resize(400, 200);
    // Showing the parent activates its layout, so the button's size is only meaningful from here
    // on.
    parent.show();
    EXPECT_GE(button->height(), 52);
    // The margins depend on the platform's style and are therefore read, not assumed: with 11 on
    // each side the button would be 400 - 22 = 378 wide.
    EXPECT_EQ(button->width(), 400 - lay->contentsMargins().left() - lay->contentsMargins().right());
}

// Titles of scores in Chinese, Japanese and Korean, drawn in each of the
// program's families: every character must come out as a glyph of some
// font, never as the missing-glyph box.
TEST(Theme, CjkTitlesHaveAGlyphForEveryCharacterInEveryFamily) {
    // Loaded again here so that the test also works when it is run alone.
    AppFonts::load();
    const QString titles[] = {
        QStringLiteral("生日快乐 (爵士)"),
        QStringLiteral("ハッピーバースデー（ジャズ）"),
        QStringLiteral("생일 축하합니다 (재즈)"),
        QStringLiteral("Happy Birthday 生日快樂 誕生日"),
    };
    for (const QString& family : {AppFonts::display, AppFonts::body, AppFonts::mono}) {
        for (const QString& title : titles) {
            SCOPED_TRACE(family.toStdString() + " / " + title.toStdString());
            QTextLayout layout(title, AppFonts::font(family, 24, QFont::Bold));
            layout.beginLayout();
            // No width is set, so this single line takes the whole title and nothing is wrapped or
            // left out.
            layout.createLine();
            layout.endLayout();
            int glyphs = 0;
            // Text that needs fallback fonts is split into one run or more per font, so the glyphs
            // are added up over the runs.
            for (const QGlyphRun& run : layout.glyphRuns()) {
                for (quint32 index : run.glyphIndexes()) {
                    // Index 0 is the missing-glyph entry in OpenType and TrueType fonts.
                    EXPECT_NE(index, 0u) << "a box in " << run.rawFont().familyName().toStdString();
                    ++glyphs;
                }
            }
            // One glyph a character: none was dropped on the way.
            qsizetype characters = 0;
            // A character beyond U+FFFF takes two QChars; skipping the low half counts it once.
            for (QChar c : title) characters += c.isLowSurrogate() ? 0 : 1;
            EXPECT_EQ(glyphs, characters);
        }
    }
}

}  // namespace
