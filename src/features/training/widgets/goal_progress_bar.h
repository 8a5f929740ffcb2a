// A thin progress bar with rounded ends on the grey-beige track: gold until
// the goal is met, turquoise from then on.
#pragma once
#include <QWidget>

namespace md {

class GoalProgressBar : public QWidget {
public:
    explicit GoalProgressBar(double progress, int thickness = 8, QWidget* parent = nullptr);
    double progress() const { return progress_; }
    QColor barColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double progress_;
};

}  // namespace md
