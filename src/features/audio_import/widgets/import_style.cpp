/*
 * Builds the shared look from fonts, drawn icons and style sheet strings. Colours pass through
 * cssColor on their way into a sheet, and the widgets made here belong to the parent given.
 */
#include "features/audio_import/widgets/import_style.h"
#include "shared/widgets/outside_text.h"

namespace md::importstyle {

// Alpha is written as a fraction with three decimals, so an alpha of 10 out of 255 becomes 0.039.
QString cssColor(const QColor& c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(parent);
    setOutsideText(l, text);  // file names and video titles among them
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color:%1;background:transparent").arg(cssColor(color)));
    return l;
}

QPushButton* pillButton(const QString& text, std::optional<ImportIcon> icon, const QColor& color,
                        QWidget* parent, ButtonKind kind) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(body(14, QFont::Bold));
    // rgb() leaves the alpha out, so gold at any opacity counts as the accent and gets the dark
    // ink.
    const bool onAccent = color.rgb() == QColor::fromRgba(AppColors::gold).rgb();
    const QColor ink = QColor::fromRgba(AppColors::ink);
    QColor fg = kind == ButtonKind::filled ? (onAccent ? ink : QColor(Qt::white)) : color;
    if (kind == ButtonKind::outlined) fg = Qt::white;
    if (icon) {
        // The icon is a finished picture that the sheet's colour cannot change, so fg has to be
        // settled before this.
        b->setIcon(importIcon(*icon, fg, 18));
        b->setIconSize(QSize(18, 18));
    }
    QString sheet;
    switch (kind) {
        case ButtonKind::filled:
            sheet = QStringLiteral(
                        "QPushButton{color:%1;background:%2;border:0;border-radius:24px;"
                        "min-height:48px;padding:0 20px}"
                        "QPushButton:disabled{color:rgba(255,255,255,0.35);"
                        "background:rgba(255,255,255,0.08)}")
                        .arg(cssColor(fg), cssColor(color));
            break;
        case ButtonKind::outlined:
            // The 46 px and the two 1 px borders add up to the filled button's 48, and the radius
            // of 24 is half of that.
            sheet = QStringLiteral(
                "QPushButton{color:white;background:transparent;"
                "border:1px solid rgba(255,255,255,0.3);border-radius:24px;"
                "min-height:46px;padding:0 20px}"
                "QPushButton:disabled{color:rgba(255,255,255,0.35)}");
            break;
        case ButtonKind::text:
            sheet = QStringLiteral(
                        "QPushButton{color:%1;background:transparent;border:0;padding:8px 12px}")
                        .arg(cssColor(fg));
            break;
    }
    b->setStyleSheet(sheet);
    return b;
}

// The sheet matches by object name, so the panel's widget must carry the same one, and children
// with other names don't pick up the border. The first arg call fills %1 to %4 with strings in one
// pass; the radius is a number and takes the remaining %5.
QString panelSheet(const QString& objectName, const QColor& border, double borderWidth, int radius,
                   const QColor& background) {
    return QStringLiteral("#%1{background:%2;border:%3px solid %4;border-radius:%5px}")
        .arg(objectName, cssColor(background), QString::number(borderWidth), cssColor(border))
        .arg(radius);
}

}  // namespace md::importstyle
