// Choosing the playback instrument: the line icon, the sheet the score
// screen opens from its chip, and the menu button of the deck and the
// options sheet. All end in the caller's setInstrument.
#pragma once
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "features/playback/instrument.h"
#include "shared/utils/adaptive_sheet.h"
#include "shared/widgets/tappable.h"

namespace md {

QPixmap instrumentIconPixmap(Instrument instrument, double size, const QColor& color,
                             double devicePixelRatio = 2);

class InstrumentIconWidget : public QWidget {
public:
    InstrumentIconWidget(Instrument instrument, double size, QColor color,
                         QWidget* parent = nullptr);
    void set(Instrument instrument, QColor color);
    Instrument instrument() const { return instrument_; }
    QColor color() const { return color_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Instrument instrument_;
    double size_;
    QColor color_;
};

// The sheet's content: a tap on a row closes it with that instrument (as an
// int in the QVariant).
class InstrumentSheet : public QWidget {
public:
    InstrumentSheet(Instrument current, SheetClose close, QWidget* parent = nullptr);
    Instrument current() const { return current_; }
    // Runs a tap on the row of an instrument.
    void tapRow(Instrument instrument);

private:
    Instrument current_;
    SheetClose close_;
};

// Reads the instrument a sheet closed with, none when it was dismissed.
std::optional<Instrument> instrumentFromSheetValue(const QVariant& value);

// Icon, label and arrow in a dark box; a tap pops up the instrument menu.
class InstrumentMenuButton : public Tappable {
public:
    InstrumentMenuButton(Instrument current, std::function<void(Instrument)> onPicked,
                         QWidget* parent = nullptr);
    void setInstrument(Instrument instrument);
    Instrument instrument() const { return current_; }
    // The menu popped up by the last tap (null before any, or once closed).
    QMenu* menu() const { return menu_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void openMenu();
    Instrument current_;
    std::function<void(Instrument)> onPicked_;
    QPointer<QMenu> menu_;
};

}  // namespace md
