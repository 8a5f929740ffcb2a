// The views of the three demonstration steps, painted from the flow's
// state: the welcome preview (step 1), crop and scan (step 2), and import
// and split (step 3).
#pragma once
#include <QRectF>
#include <QWidget>
#include <optional>

#include "features/onboarding/data/onboarding_rules.h"

namespace md {
class OnboardingFlow;
namespace onboarding {

class WelcomeView final : public QWidget {
public:
    WelcomeView(OnboardingFlow* flow, QWidget* parent = nullptr);
    QRectF sheetContentRect() const;
    QRectF playButtonRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    OnboardingFlow* flow_;
};

class CropScanView final : public QWidget {
public:
    CropScanView(OnboardingFlow* flow, QWidget* parent = nullptr);
    QRectF scanCardRect() const;
    // Pixel position of a corner in the crop area (as drawn now).
    QPointF cornerPixels(CropCorner corner) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void paintCrop(QPainter& p);
    void paintScan(QPainter& p);

    OnboardingFlow* flow_;
    std::optional<CropCorner> dragging_;
    QPointF lastPos_;
};

class ImportView final : public QWidget {
public:
    ImportView(OnboardingFlow* flow, QWidget* parent = nullptr);
    // Which of the four views shows: 0 choice, 1 importing, 2 stems, 3 separating.
    int mode() const;
    QRectF optionRect(int index) const;
    QRectF stemRect(int index) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void paintProgress(QPainter& p, double value, const QString& text, const QString& line);
    OnboardingFlow* flow_;
};

}  // namespace onboarding
}  // namespace md
