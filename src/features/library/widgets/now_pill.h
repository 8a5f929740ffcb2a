// The "NOW" mark on the shelf card of the score that is playing: a dark pill
// with four moving level bars (14 x 9) and the word "NOW".
#pragma once
#include <QWidget>

namespace md {

class Waveform;

class NowPill : public QWidget {
public:
    explicit NowPill(QWidget* parent = nullptr);
    Waveform* waveform() const { return wave_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Waveform* wave_;
};

}  // namespace md
