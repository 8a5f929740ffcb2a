// Confetti that bursts from the upper middle, then rains lightly for as long
// as the overlay is shown. One step of 16 ms per frame (no gravity).
#pragma once
#include <QColor>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace md {

struct ConfettiParticle {
    double x = 0, y = 0, vx = 0, vy = 0, size = 0;
    QColor color;
    double rotation = 0, spin = 0, wobblePhase = 0, wobbleSpeed = 0;
    // Moves by one fixed step of 0.016 s.
    void advance();
};

class ConfettiOverlay : public QWidget {
public:
    static constexpr int kBurst = 80;
    static constexpr int kInitialRain = 30;
    static constexpr int kCap = 120;
    static constexpr double kRainChance = 0.35;

    // random: uniform in [0, 1); defaults to an unseeded generator.
    explicit ConfettiOverlay(QWidget* parent = nullptr, std::function<double()> random = {});

    // One frame: advance, drop particles below the area, maybe add rain.
    void tick();
    // Takes the area size at the first non-empty layout only.
    void layoutWith(QSize size);
    const QList<ConfettiParticle>& particles() const { return particles_; }
    QSize areaSize() const { return area_; }
    // Stops the frame ticker (tests drive tick() themselves).
    void stopTicker() { ticker_.stop(); }

    ConfettiParticle burstParticle();
    ConfettiParticle rainParticle(bool fromTop);

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QColor randomColor();

    std::function<double()> random_;
    QList<ConfettiParticle> particles_;
    QSize area_;
    QTimer ticker_;
};

}  // namespace md
