/*
 * Turns a difficulty string into a colour and a caption and builds a fixed-size label from both.
 */
#include "features/discover/widgets/difficulty_badge.h"

namespace md {

// The comparison is case-sensitive, so "Easy" gets amber, not green.
QColor difficultyColor(const QString& d) {
    if (d == QLatin1String("easy")) return QColor(0x1A, 0x7F, 0x64);
    if (d == QLatin1String("professional")) return QColor(0xDC, 0x26, 0x26);
    return QColor(0xD9, 0x77, 0x06);
}

// Only the first letter is changed: "easy" becomes "Easy".
QString difficultyLabel(const QString& d) {
    if (d.isEmpty()) return QStringLiteral("Unknown");
    return d.left(1).toUpper() + d.mid(1);
}

DifficultyBadge::DifficultyBadge(const QString& difficulty, QWidget* parent)
    : QLabel(difficultyLabel(difficulty), parent), color_(difficultyColor(difficulty)) {
    setObjectName(QStringLiteral("DifficultyBadge"));
    setTextFormat(Qt::PlainText);
    QColor tint = color_;
    // A 12% tint of the text colour; HexArgb below carries this alpha into the style sheet.
    tint.setAlphaF(0.12f);
    setStyleSheet(
        QStringLiteral(
            "QLabel { color: %1; background: %2; border: 1px solid %1; border-radius: 6px;"
            " padding: 1px 6px; font-family: monospace; font-size: 10px; font-weight: 700; }")
            .arg(color_.name(), tint.name(QColor::HexArgb)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace md
