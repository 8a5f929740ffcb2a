// The library's two small animated decorations.
#pragma once
#include <QVariantAnimation>
#include <QWidget>

namespace md {

// A gold dot whose glow pulses (1.6 s each way, over and over).
class GlowingDot : public QWidget {
    Q_OBJECT
public:
    explicit GlowingDot(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }
    double value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVariantAnimation anim_;
    double value_ = 0;
};

// The empty library's breathing music-library mark (2 s each way).
class BreathingIcon : public QWidget {
    Q_OBJECT
public:
    explicit BreathingIcon(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {100, 100}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVariantAnimation anim_;
    double value_ = 0;
};

}  // namespace md
