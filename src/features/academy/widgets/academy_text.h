// The academy's text: plain (never rich) text in a colour over whatever the
// widget below paints.
#pragma once
#include <QFont>
#include <QLabel>
#include <QString>

namespace md {

QLabel* academyText(const QString& text, const QFont& font, const QString& color, QWidget* parent,
                    bool wrap = true);

}  // namespace md
