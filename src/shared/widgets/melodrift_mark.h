// The brand's gold curl: MelodriftGlyph (the curl alone) and MelodriftMark
// (the curl on a navy disc with a glow and a ring pulsing every 2.4 s).
#pragma once
#include <QColor>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QWidget>

#include "core/theme/app_colors.h"

namespace md {

class MelodriftCurlPainter {
public:
    explicit MelodriftCurlPainter(QColor color = QColor::fromRgba(AppColors::gold), double stroke = 0.13)
        : color_(color), stroke_(stroke) {}
    // The curl in glyph units, built once for the process.
    static const QPainterPath& glyph();
    void paint(QPainter& p, const QSizeF& size) const;
    // Stroke width on screen and the scale that fits the curl into the area.
    double strokeWidthFor(const QSizeF& size) const { return stroke_ * std::min(size.width(), size.height()); }
    double scaleFor(const QSizeF& size) const;
    bool shouldRepaint(const MelodriftCurlPainter& old) const {
        return old.color_ != color_ || old.stroke_ != stroke_;
    }

private:
    QColor color_;
    double stroke_;
};

class MelodriftGlyph : public QWidget {
public:
    explicit MelodriftGlyph(double size, QColor color = QColor::fromRgba(AppColors::gold),
                            double stroke = 0.13, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
    MelodriftCurlPainter painter_;
};

class MelodriftMark : public QWidget {
public:
    explicit MelodriftMark(double size, bool animate = true, QColor color = QColor::fromRgba(AppColors::gold),
                           QWidget* parent = nullptr);
    QSize sizeHint() const override;  // 2S by 2S
    // The ring at animation value v (0..1, after the ease-out curve).
    static double ringScale(double v) { return 0.85 + 0.75 * v; }
    static double ringOpacity(double v) { return std::clamp((1 - v) * 0.8, 0.0, 1.0); }
    double value() const { return value_; }
    // Stops the clock and shows the given raw progress (0..1); for tests.
    void setProgressForTesting(double t);
    QVariantAnimation* animation() const { return anim_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double size_;
    QColor color_;
    QVariantAnimation* anim_ = nullptr;
    double value_ = 0;
};

}  // namespace md
