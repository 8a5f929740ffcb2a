/*
 * Renders instrument icons from SVG text and offers two ways to pick an instrument: a sheet of
 * rows and a button with a pop-up menu. The sheet reports a pick by closing with the instrument as
 * an integer, which instrumentFromSheetValue turns back into an instrument. The button reports
 * through onPicked_ instead. Neither one changes its own current_ on a pick, so the button shows
 * the new choice once its owner calls setInstrument.
 */
#include "features/score_viewer/widgets/instrument_picker.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "core/theme/app_fonts.h"
#include "features/score_viewer/data/instrument_icon_svg.h"
#include "features/score_viewer/widgets/menu_row.h"
#include "features/score_viewer/widgets/viewer_palette.h"

namespace md {

QPixmap instrumentIconPixmap(Instrument instrument, double size, const QColor& color, double dpr) {
    // The pixmap holds physical pixels: size 14 at a ratio of 2 gives 28 by 28. Rounding up keeps
    // a fractional size from losing its last row and column.
    QPixmap pm(QSize(int(std::ceil(size * dpr)), int(std::ceil(size * dpr))));
    pm.fill(Qt::transparent);
    // Set before the painter opens, so that the render below can use logical coordinates from 0 to
    // size whatever the ratio is.
    pm.setDevicePixelRatio(dpr);
    QSvgRenderer svg(instrumentSvg(instrument, size, color).toUtf8());
    QPainter p(&pm);
    svg.render(&p, QRectF(0, 0, size, size));
    return pm;
}

InstrumentIconWidget::InstrumentIconWidget(Instrument instrument, double size, QColor color,
                                           QWidget* parent)
    : QWidget(parent), instrument_(instrument), size_(size), color_(color) {
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    // Clicks pass through to the widget underneath, so an icon laid over a tappable parent does
    // not swallow its taps.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InstrumentIconWidget::set(Instrument instrument, QColor color) {
    if (instrument == instrument_ && color == color_) return;
    instrument_ = instrument;
    color_ = color;
    update();
}

void InstrumentIconWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Renders straight onto the widget at each paint, so the icon follows the screen's own pixel
    // ratio rather than the fixed one of a prepared pixmap.
    QSvgRenderer svg(instrumentSvg(instrument_, size_, color_).toUtf8());
    svg.render(&p, QRectF(0, 0, size_, size_));
}

namespace {
class InstrumentRow : public Tappable {
public:
    // The current flag is fixed at construction: it picks the accent colour, the bold font and the
    // tick, and there is no setter to move it to another row.
    InstrumentRow(Instrument instrument, bool current, QWidget* parent)
        : Tappable(parent), instrument_(instrument), current_(current) {
        setFixedHeight(52);
        setObjectName(QStringLiteral("instrument-row-") + instrumentLabel(instrument).toLower());
        setAccessibleName(instrumentLabel(instrument));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = current_ ? ViewerPalette::accent : ViewerPalette::grey;
        p.drawPixmap(QPointF(20, (height() - 20) / 2.0), instrumentIconPixmap(instrument_, 20, c));
        QFont f = AppFonts::font(AppFonts::body, 15, current_ ? QFont::Bold : QFont::Normal);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRectF(56, 0, width() - 100, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   instrumentLabel(instrument_));
        if (current_) {
            p.setPen(QPen(ViewerPalette::accent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The tick spans width - 34 to width - 22. The text area ends at 56 + width - 100 =
            // width - 44, which leaves 10 pixels between them.
            const double r = width() - 28, m = height() / 2.0;
            p.drawPolyline(
                QPolygonF{QPointF(r - 6, m), QPointF(r - 2, m + 4), QPointF(r + 6, m - 5)});
        }
    }

private:
    Instrument instrument_;
    bool current_;
};
}  // namespace

InstrumentSheet::InstrumentSheet(Instrument current, SheetClose close, QWidget* parent)
    : QWidget(parent), current_(current), close_(std::move(close)) {
    setObjectName(QStringLiteral("instrument-sheet"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 20, 0, 16);
    column->setSpacing(0);
    auto* title = new QLabel(QStringLiteral("Select Instrument"), this);
    title->setFont(AppFonts::font(AppFonts::display, 18, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: white;"));
    title->setContentsMargins(20, 0, 20, 14);
    column->addWidget(title);
    auto* divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #1E2E48;"));
    column->addWidget(divider);
    for (Instrument i : allInstruments()) {
        auto* row = new InstrumentRow(i, i == current, this);
        // The instrument is captured by value because the loop variable is gone by the time a row
        // is tapped.
        row->onTap = [this, i] { tapRow(i); };
        column->addWidget(row);
    }
}

void InstrumentSheet::tapRow(Instrument instrument) {
    // The integer is the enumerator's value and must stay in step with instrumentFromSheetValue.
    // current_ is left alone, so the rows keep their look while the sheet closes.
    if (close_) close_(QVariant(int(instrument)));
}

std::optional<Instrument> instrumentFromSheetValue(const QVariant& value) {
    // An invalid QVariant means that nothing was picked. Values that do not convert to an integer,
    // or fall outside 0 to size - 1, also give none; with 5 instruments, 4 is accepted and 5 is
    // refused. This relies on the enumerators being numbered from 0 without gaps.
    if (!value.isValid()) return std::nullopt;
    bool ok = false;
    const int i = value.toInt(&ok);
    if (!ok || i < 0 || i >= int(allInstruments().size())) return std::nullopt;
    return Instrument(i);
}

InstrumentMenuButton::InstrumentMenuButton(Instrument current,
                                           std::function<void(Instrument)> onPicked,
                                           QWidget* parent)
    : Tappable(parent), current_(current), onPicked_(std::move(onPicked)) {
    setObjectName(QStringLiteral("instrument-menu-button"));
    setToolTip(QStringLiteral("Select Instrument"));
    setFixedHeight(36);
    // The button uses its own onTap to open the menu, so a caller that assigns onTap replaces the
    // menu.
    onTap = [this] { openMenu(); };
}

void InstrumentMenuButton::setInstrument(Instrument instrument) {
    // onPicked_ is not called from here, so an owner can push its state back into the button
    // without starting a loop.
    if (instrument == current_) return;
    current_ = instrument;
    updateGeometry();
    update();
}

QSize InstrumentMenuButton::sizeHint() const {
    const QFontMetrics m(AppFonts::font(AppFonts::body, 13, QFont::DemiBold));
    // The text starts at 12 + 16 + 8 = 36. A label 60 wide gives a width of 124, and the arrow,
    // centred at width - 16 = 108, spans 104 to 112.
    return QSize(12 + 16 + 8 + m.horizontalAdvance(instrumentLabel(current_)) + 6 + 12 + 10, 36);
}

void InstrumentMenuButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(ViewerPalette::outline, 1));
    p.setBrush(ViewerPalette::box);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.drawPixmap(QPointF(12, (height() - 16) / 2.0),
                 instrumentIconPixmap(current_, 16, ViewerPalette::accent));
    p.setFont(AppFonts::font(AppFonts::body, 13, QFont::DemiBold));
    p.setPen(Qt::white);
    p.drawText(QRectF(36, 0, width() - 56, height()), Qt::AlignVCenter | Qt::AlignLeft,
               instrumentLabel(current_));
    p.setPen(QPen(ViewerPalette::grey, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double x = width() - 16, y = height() / 2.0;
    p.drawPolyline(QPolygonF{QPointF(x - 4, y - 2), QPointF(x, y + 2), QPointF(x + 4, y - 2)});
}

void InstrumentMenuButton::openMenu() {
    // The menu is a child of this button, so the row callbacks that capture this cannot outlive
    // it.
    QMenu* menu = makeDarkMenu(this, QStringLiteral("instrument-menu"));
    QAction* preselected = nullptr;
    for (Instrument i : allInstruments()) {
        const bool current = i == current_;
        const QColor c = current ? ViewerPalette::accent : QColor(Qt::white);
        auto* action = addMenuRow(
            menu, {instrumentIconPixmap(i, 18, c), instrumentLabel(i), {}, current}, [this, i] {
                if (onPicked_) onPicked_(i);
            });
        if (current) preselected = action;
    }
    // Starts keyboard navigation on the current instrument. The pointer stays null when no entry
    // matches, and then no entry is active.
    menu->setActiveAction(preselected);
    // menu_ is a QPointer, so it turns null by itself when the menu, which deletes itself on
    // closing, is destroyed.
    menu_ = menu;
    popupInWindow(menu, this);
}

}  // namespace md
