// The landscape top bar's pill: the instrument's icon in a dark circle, its
// name and a down arrow. A tap anywhere runs onTap.
#pragma once
#include "features/playback/instrument.h"
#include "shared/widgets/tappable.h"

namespace md {

class InstrumentChip : public Tappable {
public:
    InstrumentChip(Instrument instrument, QWidget* parent = nullptr);
    void setInstrument(Instrument instrument);
    Instrument instrument() const { return instrument_; }
    QString text() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Instrument instrument_;
};

}  // namespace md
