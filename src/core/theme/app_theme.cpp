/*
 * Builds the light and dark themes as plain values and turns them into what Qt widgets take: a
 * palette, a default font and a style sheet. Each theme combines a colour scheme with one shared
 * type scale, whose rows are matched to the text roles by position. current() chooses a theme once
 * from the desktop palette, and install() applies a theme to the application.
 */
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QGuiApplication>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"

namespace md {
namespace {

// The toolkit's default type scale: size, weight, letter spacing, line height.
struct Scale {
    qreal size;
    QFont::Weight weight;
    qreal spacing;
    qreal height;
};
// Rows follow the order of TextRole, from displayLarge to labelSmall. Moving a row or an
// enumerator alone would give roles the wrong style without a compile error.
constexpr std::array<Scale, kTextRoleCount> kScale{{
    {57, QFont::Normal, -0.25, 64.0 / 57}, {45, QFont::Normal, 0, 52.0 / 45},
    {36, QFont::Normal, 0, 44.0 / 36},     {32, QFont::Normal, 0, 40.0 / 32},
    {28, QFont::Normal, 0, 36.0 / 28},     {24, QFont::Normal, 0, 32.0 / 24},
    {22, QFont::Normal, 0, 28.0 / 22},     {16, QFont::Medium, 0.15, 24.0 / 16},
    {14, QFont::Medium, 0.1, 20.0 / 14},   {16, QFont::Normal, 0.5, 24.0 / 16},
    {14, QFont::Normal, 0.25, 20.0 / 14},  {12, QFont::Normal, 0.4, 16.0 / 12},
    {14, QFont::Medium, 0.1, 20.0 / 14},   {12, QFont::Medium, 0.5, 16.0 / 12},
    {11, QFont::Medium, 0.5, 16.0 / 11},
}};

std::array<TextStyle, kTextRoleCount> textStyles(QColor color) {
    std::array<TextStyle, kTextRoleCount> out;
    for (int i = 0; i < kTextRoleCount; ++i) {
        const auto role = static_cast<TextRole>(i);
        QString family = AppFonts::body;
        // Relies on the enum order: the nine display, headline and title roles come first and
        // compare as less than or equal to titleSmall. Of the rest, labelSmall alone gets the
        // monospace family.
        if (role <= TextRole::titleSmall) family = AppFonts::display;
        if (role == TextRole::labelSmall) family = AppFonts::mono;
        out[i] = {family, kScale[i].size, kScale[i].weight, kScale[i].spacing, kScale[i].height, color};
    }
    return out;
}

QColor c(QRgb rgb) { return QColor::fromRgba(rgb); }

}  // namespace

// QFont has no line height, so lineHeight is not part of the result and must be applied by the
// code that lays out the text.
QFont TextStyle::font() const {
    QFont f = AppFonts::font(family, pixelSize, weight);
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return f;
}

ThemeData AppTheme::light() {
    ThemeData t;
    // Filled by position in the member order of ColorScheme: dark flag, primary pair, secondary
    // pair, tertiary, error pair, surface pair, background pair. Swapping two colours still
    // compiles.
    t.scheme = {false,          c(0xFF0A1422), c(0xFFFFFFFF), c(0xFFF3C969), c(0xFF060D18),
                c(0xFF5EEAD4),  c(0xFFFF4D4D), c(0xFFFFFFFF), c(0xFFFBF8F1), c(0xFF000000),
                c(0xFFFFFFFF),  c(0xFF000000)};
    t.scaffoldBackground = c(AppColors::cream);
    t.text = textStyles(c(AppColors::ink));
    t.hasComponentStyles = true;
    return t;
}

ThemeData AppTheme::dark() {
    ThemeData t;
    t.scheme = {true,          c(0xFFF3C969), c(0xFF000000), c(0xFF5EEAD4), c(0xFF000000),
                std::nullopt,  c(0xFFCF6679), c(0xFF000000), c(0xFF101D31), c(0xFFFFFFFF),
                c(0xFF121212), c(0xFFFFFFFF)};
    t.scaffoldBackground = c(AppColors::navy);
    // hasComponentStyles stays false here, so this theme gives an empty style sheet and standard
    // controls take their colours from the palette.
    t.text = textStyles(Qt::white);
    return t;
}

QPalette ThemeData::palette() const {
    QPalette p;
    // textStyles() gives every role the same colour, so the first role stands for all.
    const QColor textColor = text[0].color;
    // The window takes the scaffold colour; the scheme's background goes to alternate rows
    // instead.
    p.setColor(QPalette::Window, scaffoldBackground);
    p.setColor(QPalette::WindowText, textColor);
    p.setColor(QPalette::Base, scheme.surface);
    p.setColor(QPalette::AlternateBase, scheme.background);
    p.setColor(QPalette::Text, textColor);
    p.setColor(QPalette::PlaceholderText, c(AppColors::slate));
    p.setColor(QPalette::Button, scheme.primary);
    p.setColor(QPalette::ButtonText, scheme.onPrimary);
    p.setColor(QPalette::Highlight, scheme.secondary);
    p.setColor(QPalette::HighlightedText, scheme.onSecondary);
    p.setColor(QPalette::ToolTipBase, scheme.surface);
    p.setColor(QPalette::ToolTipText, scheme.onSurface);
    p.setColor(QPalette::Link, scheme.primary);
    p.setColor(QPalette::BrightText, scheme.error);
    return p;
}

QString ThemeData::styleSheet() const {
    if (!hasComponentStyles) return {};
    // Both uses of %2 are filled by the one body argument. On focus the field's border grows from
    // 1 to 2 px and its padding shrinks from 12 to 11, so the text stays at 13 px from the edge.
    return QStringLiteral(
        "QLabel[md=\"titleBar\"] { background: #F3EFE6; color: #060D18;"
        "  font-family: '%1'; font-size: 18px; font-weight: 600; }"
        "QPushButton[md=\"filled\"] { background: #0A1422; color: white; border: none;"
        "  border-radius: 12px; min-height: 52px; font-family: '%2'; font-size: 16px;"
        "  font-weight: 600; padding: 0 16px; }"
        "QPushButton[md=\"filled\"]:disabled { background: rgba(10,20,34,0.38); }"
        "QLineEdit { background: #FBF8F1; color: #060D18; border: 1px solid #DDD3BA;"
        "  border-radius: 12px; padding: 12px; font-family: '%2'; font-size: 16px; }"
        "QLineEdit:focus { border: 2px solid #F3C969; padding: 11px; }")
        .arg(AppFonts::display, AppFonts::body);
}

bool AppTheme::systemPrefersDark() {
    // Qt 6.4 has no colour-scheme hint; the platform palette tells.
    const QPalette p = QGuiApplication::palette();
    // Lightness runs from 0 to 255, so this splits the range in the middle.
    return p.color(QPalette::Window).lightness() < 128;
}

const ThemeData& AppTheme::current() {
    static const ThemeData lightTheme = light();
    static const ThemeData darkTheme = dark();
    // Read once, at the first call, and kept until the program ends, even if the desktop changes.
    // That call must come before install(), which replaces the application palette this test
    // reads.
    static const bool dark = systemPrefersDark();
    return dark ? darkTheme : lightTheme;
}

void AppTheme::install(QApplication& app, const ThemeData& theme) {
    app.setPalette(theme.palette());
    app.setFont(theme.font(TextRole::bodyMedium));
    app.setStyleSheet(theme.styleSheet());
}

}  // namespace md
