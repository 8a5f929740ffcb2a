// The light and dark themes: colour scheme, the fifteen text roles on the
// three families, scaffold background, the light theme's control styles and
// route changes without animation on the desktop.
#pragma once
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <array>
#include <optional>

class QApplication;

namespace md {

enum class TextRole {
    displayLarge, displayMedium, displaySmall,
    headlineLarge, headlineMedium, headlineSmall,
    titleLarge, titleMedium, titleSmall,
    bodyLarge, bodyMedium, bodySmall,
    labelLarge, labelMedium, labelSmall,
};
inline constexpr int kTextRoleCount = 15;

struct ColorScheme {
    bool dark = false;
    QColor primary, onPrimary, secondary, onSecondary;
    std::optional<QColor> tertiary;  // not set in the dark theme
    QColor error, onError, surface, onSurface, background, onBackground;
};

struct TextStyle {
    QString family;
    qreal pixelSize = 14;
    QFont::Weight weight = QFont::Normal;
    qreal letterSpacing = 0;  // px
    qreal lineHeight = 1.4;   // multiple of the size
    QColor color;
    QFont font() const;
};

// How a pushed or popped route appears. Desktop platforms show it at once.
enum class PageTransition { none, zoom, slide };

struct ThemeData {
    ColorScheme scheme;
    QColor scaffoldBackground;
    std::array<TextStyle, kTextRoleCount> text;
    // Title bars, filled buttons and text fields (light theme only).
    bool hasComponentStyles = false;
    PageTransition desktopTransition = PageTransition::none;

    const TextStyle& style(TextRole role) const { return text[static_cast<int>(role)]; }
    QFont font(TextRole role) const { return style(role).font(); }
    QPalette palette() const;
    // Qt style sheet for the standard controls ("filled" buttons are
    // QPushButton with property md="filled"; title bars QLabel md="titleBar").
    QString styleSheet() const;
};

class AppTheme {
public:
    static ThemeData light();
    static ThemeData dark();
    // Follows the desktop's appearance: dark when its window colour is dark.
    static bool systemPrefersDark();
    static const ThemeData& current();
    // Installs the palette, default font and control styles on the application.
    static void install(QApplication& app, const ThemeData& theme);
};

}  // namespace md
