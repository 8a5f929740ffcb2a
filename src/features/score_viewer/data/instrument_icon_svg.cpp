/*
 * Turns an instrument into the text of an SVG document. The root element sets the size, the stroke
 * and "no fill", and the shapes drawn inside it in a 28-unit box inherit these unless they carry
 * attributes of their own. The colour becomes text once and goes to both the root and the shapes,
 * so outlines and filled details match.
 */
#include "features/score_viewer/data/instrument_icon_svg.h"

namespace md {

QString instrumentLabel(Instrument instrument) {
    switch (instrument) {
        case Instrument::piano:
            return QStringLiteral("Piano");
        case Instrument::violin:
            return QStringLiteral("Violin");
        case Instrument::flute:
            return QStringLiteral("Flute");
        case Instrument::guitar:
            return QStringLiteral("Guitar");
        case Instrument::clarinet:
            return QStringLiteral("Clarinet");
    }
    // A value without a case reads as Piano here, while body() draws nothing for it.
    return QStringLiteral("Piano");
}

QString svgColorText(const QColor& color) {
    // Each channel is padded to two digits, so red 255, green 8, blue 0 gives "#ff0800"; unpadded,
    // the 8 would shorten the text and shift the channels.
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'));
}

namespace {
QString body(Instrument instrument, const QString& c) {
    // A shape with `fill` keeps the inherited outline, so a dot of radius 1 covers 1.7 with half
    // of the 1.4 stroke; `solid` drops the outline and keeps the exact shape.
    const QString fill = QStringLiteral(" fill=\"%1\"").arg(c);
    const QString solid = QStringLiteral(" fill=\"%1\" stroke=\"none\"").arg(c);
    auto line = [](int x1, int y1, int x2, int y2) {
        return QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\"/>")
            .arg(x1)
            .arg(y1)
            .arg(x2)
            .arg(y2);
    };
    // `extra` follows the closing quote directly, so it must be empty or begin with a space.
    auto circle = [](double cx, double cy, double r, const QString& extra) {
        return QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\"%4/>")
            .arg(cx)
            .arg(cy)
            .arg(r)
            .arg(extra);
    };
    auto path = [](const char* d, const QString& extra = {}) {
        return QStringLiteral("<path d=\"%1\"%2/>").arg(QLatin1String(d), extra);
    };
    switch (instrument) {
        case Instrument::piano: {
            QString s =
                QStringLiteral("<rect x=\"3\" y=\"7\" width=\"22\" height=\"14\" rx=\"1.5\"/>");
            // Black keys are 4 wide and start 2 left of a divider, which centres them on it: 7..11
            // around 9.
            for (int x : {9, 14, 19}) s += line(x, 7, x, 16);
            for (int x : {7, 12, 17})
                s += QStringLiteral("<rect x=\"%1\" y=\"7\" width=\"4\" height=\"6\"%2/>")
                         .arg(x)
                         .arg(solid);
            return s;
        }
        case Instrument::violin:
            return path(
                       "M8 5 c-2 3 -2 7 0 10 c -3 1 -3 5 0 6 c 2 1 5 -1 5 -4 c 0 -2 -1 -3 -2 -4 c "
                       "4 -3 6 -8 6 -12") +
                   line(13, 7, 20, 14) + line(15, 5, 22, 12);
        case Instrument::flute:
            // The last circle gets no fill and stays an open ring.
            return line(3, 14, 25, 14) + circle(8, 14, 1, fill) + circle(13, 14, 1, fill) +
                   circle(18, 14, 1, fill) + circle(23, 14, 1.5, {});
        case Instrument::guitar:
            return path("M16 4 l6 6") +
                   path("M14 8 c -4 0 -8 4 -8 9 c 0 4 3 7 6 7 c 5 0 9 -4 9 -9 c 0 -3 -3 -5 -7 -5") +
                   circle(13, 17, 1.6, fill);
        case Instrument::clarinet:
            // The holes lie on the body's line, where x + y is 28; a moved hole must keep that
            // sum.
            return line(5, 23, 23, 5) + circle(9, 19, 1.2, fill) + circle(12, 16, 1.2, fill) +
                   circle(15, 13, 1.2, fill) + circle(18, 10, 1.2, fill) +
                   path("M21 7 L24 4 L25 5 L22 8 Z", solid) +
                   path("M5 23 L3 25 L4 26 L6 24 Z", solid);
    }
    return {};
}
}  // namespace

QString instrumentSvg(Instrument instrument, double size, const QColor& color) {
    const QString c = svgColorText(color);
    const QString s = QString::number(size);
    // One call fills all the places in a single pass, so inserted text is not searched for place
    // markers again.
    return QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 "
               "28 28\" "
               "fill=\"none\" stroke=\"%2\" stroke-width=\"1.4\" stroke-linecap=\"round\" "
               "stroke-linejoin=\"round\">%3</svg>")
        .arg(s, c, body(instrument, c));
}

}  // namespace md
