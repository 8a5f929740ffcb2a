// A sweeping light band over the shapes of a child view: only the pixels the
// child paints show, filled with a moving base-highlight-base gradient. The
// child is rendered off screen; the band crosses once per period while the
// wrapper is shown. Each frame repaints only where the band was or now is:
// elsewhere both frames are base colour.
#pragma once
#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QVariantAnimation>
#include <QWidget>

namespace md {

inline const QColor kShimmerHighlight = QColor::fromRgba(0xFFFBF8F1);

class Shimmer : public QWidget {
    Q_OBJECT
public:
    Shimmer(QWidget* child, QColor base, QColor highlight = kShimmerHighlight, int periodMs = 2000,
            QWidget* parent = nullptr);
    ~Shimmer() override;

    // The gradient over a child of the given size at animation value v
    // (0..1): top-left to bottom-right, shifted sideways by
    // width * (v - 0.5) * 2.5.
    static QLinearGradient gradientFor(QSizeF size, double v, QColor base, QColor highlight);
    static double bandShift(double width, double v) { return width * (v - 0.5) * 2.5; }
    // The columns of a child of that size where the gradient at v is not
    // plain base colour (empty when the band is off the child).
    static QRect bandColumns(QSize size, double v);

    double value() const { return value_; }
    bool isAnimating() const { return animation_.state() == QAbstractAnimation::Running; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QWidget* clip_ = nullptr;
    QWidget* child_ = nullptr;
    QColor base_;
    QColor highlight_;
    QVariantAnimation animation_;
    double value_ = 0;
    QRect band_;     // where the band was last asked to be painted
    QImage shapes_;  // the child rendered at the current size
    QImage frame_;
};

}  // namespace md
