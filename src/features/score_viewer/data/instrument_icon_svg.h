// The instruments' names and their line icons as SVG text (28 x 28 box,
// drawn at any size in one colour).
#pragma once
#include <QColor>
#include <QString>

#include "features/playback/instrument.h"

namespace md {

QString instrumentLabel(Instrument instrument);
// "#" and six lower-case hex digits; the alpha is dropped.
QString svgColorText(const QColor& color);
QString instrumentSvg(Instrument instrument, double size, const QColor& color);

}  // namespace md
