// The look shared by the audio import's views: labels in the three
// families, pill buttons and the dark translucent panels.
#pragma once
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <optional>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/audio_import/widgets/import_icons.h"

namespace md::importstyle {

inline const QColor kGrey = QColor(0x9C, 0xA3, 0xAF);

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
inline QFont display(qreal px) {
    return AppFonts::font(AppFonts::display, px, QFont::Bold);
}
inline QFont body(qreal px, QFont::Weight weight = QFont::Normal) {
    return AppFonts::font(AppFonts::body, px, weight);
}
inline QFont mono(qreal px, QFont::Weight weight = QFont::Normal) {
    return AppFonts::font(AppFonts::mono, px, weight);
}

enum class ButtonKind { filled, outlined, text };
// A full-width pill: dark text on the accent, white on any other colour,
// greyed out while disabled.
QPushButton* pillButton(const QString& text, std::optional<ImportIcon> icon, const QColor& color,
                        QWidget* parent, ButtonKind kind = ButtonKind::filled);

// A style sheet for a panel of that object name.
QString panelSheet(const QString& objectName, const QColor& border, double borderWidth, int radius,
                   const QColor& background = QColor(255, 255, 255, 10));

QString cssColor(const QColor& c);

}  // namespace md::importstyle
