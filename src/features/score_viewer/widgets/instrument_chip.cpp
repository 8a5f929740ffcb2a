/*
 * Draws the instrument chip and sizes it to the name it shows. setInstrument stores a new value
 * and asks for both a new layout and a repaint, while sizeHint and paintEvent must agree on the
 * same offsets and font.
 */
#include "features/score_viewer/widgets/instrument_chip.h"

#include <QPainter>

#include "core/theme/app_fonts.h"
#include "features/score_viewer/data/instrument_icon_svg.h"
#include "features/score_viewer/widgets/instrument_picker.h"
#include "features/score_viewer/widgets/panel_icons.h"
#include "features/score_viewer/widgets/viewer_palette.h"

namespace md {

InstrumentChip::InstrumentChip(Instrument instrument, QWidget* parent)
    : Tappable(parent), instrument_(instrument) {
    setObjectName(QStringLiteral("instrument-chip"));
    setFixedHeight(32);
}

QString InstrumentChip::text() const {
    return instrumentLabel(instrument_);
}

void InstrumentChip::setInstrument(Instrument instrument) {
    if (instrument == instrument_) return;
    instrument_ = instrument;
    // The name's length decides the width, so the layout has to ask for sizeHint again; a repaint
    // alone would keep the old width.
    updateGeometry();
    update();
}

QSize InstrumentChip::sizeHint() const {
    const QFontMetrics m(AppFonts::font(AppFonts::body, 13, QFont::DemiBold));
    // The text starts at 4 + 24 + 8 = 36. With a name 60 wide the chip is 126 wide, and the arrow
    // painted at width - 24 lands at 102, which is 6 past the text.
    return QSize(4 + 24 + 8 + m.horizontalAdvance(text()) + 6 + 14 + 10, 32);
}

void InstrumentChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ViewerPalette::outline, 1));
    p.setBrush(ViewerPalette::box);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(ViewerPalette::panel);
    p.drawEllipse(QRectF(4, 4, 24, 24));
    // Centres the 14-pixel icon in the 24-pixel circle that starts at 4: 4 + (24 - 14) / 2 = 9.
    p.drawPixmap(QPointF(9, 9), instrumentIconPixmap(instrument_, 14, ViewerPalette::accent));
    p.setPen(Qt::white);
    p.setFont(AppFonts::font(AppFonts::body, 13, QFont::DemiBold));
    p.drawText(QRectF(36, 0, width() - 60, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    paintPanelIcon(p, PanelIcon::arrowDown, QRectF(width() - 24, height() / 2.0 - 7, 14, 14),
                   ViewerPalette::grey);
}

}  // namespace md
