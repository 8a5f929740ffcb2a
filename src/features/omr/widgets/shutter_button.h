// The scanner's shutter: a 76-wide circle, cream with a glowing gold ring
// when ready, dark with a gold spinner while a capture runs. The two looks
// blend over 150 ms.
#pragma once
#include <QAbstractButton>
#include <QTimer>
#include <QVariantAnimation>

namespace md {

class ShutterButton : public QAbstractButton {
public:
    static constexpr int kDiameter = 76;
    static constexpr int kGlowMargin = 14;  // blur 12 + spread 2 around the circle
    static constexpr int kBlendMs = 150;

    explicit ShutterButton(QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    // 0 = ready look, 1 = busy look; between them while blending.
    double busyness() const { return busyness_; }
    QSize sizeHint() const override {
        return {kDiameter + 2 * kGlowMargin, kDiameter + 2 * kGlowMargin};
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool busy_ = false;
    double busyness_ = 0.0;
    int spinnerAngle_ = 0;
    QVariantAnimation blend_;
    QTimer spin_;
};

}  // namespace md
