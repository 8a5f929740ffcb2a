// The place of the piano roll in the score area. The roll view fills it;
// until one is installed an empty dark view holds the place.
#pragma once
#include <QColor>
#include <QWidget>
#include <functional>

namespace md {

struct RollSlotConfig {
    QColor accent{0xF3, 0xC9, 0x69};
    bool active = false;  // the mode is not score
    bool compact = false;
    double viewportHeight = 0;
    bool operator==(const RollSlotConfig&) const = default;
};

class RollSlot : public QWidget {
public:
    using QWidget::QWidget;
    virtual void configure(const RollSlotConfig& config) = 0;
};

class EmptyRollView : public RollSlot {
public:
    explicit EmptyRollView(QWidget* parent = nullptr);
    void configure(const RollSlotConfig& config) override { config_ = config; }
    const RollSlotConfig& config() const { return config_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RollSlotConfig config_;
};

using RollFactory = std::function<RollSlot*(QWidget* parent)>;

}  // namespace md
