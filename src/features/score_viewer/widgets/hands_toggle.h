// The "Piano Hands" pill in the roll's top-right corner: cyan while the
// hands are on, dim while off. Reports taps; holds only the flag it shows.
#pragma once
#include <QWidget>
#include <functional>

namespace md {

class HandsToggle : public QWidget {
public:
    explicit HandsToggle(QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return on_; }
    std::function<void()> onTap;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool on_ = true;
};

}  // namespace md
