// A round badge with a board position: gold, silver and bronze fills with a
// white number for the first three, a thin ring and a grey number after.
#pragma once
#include <QColor>
#include <QWidget>

namespace md {

class RankBadge : public QWidget {
public:
    RankBadge(int rank, int diameter, QRgb ring, QWidget* parent = nullptr);
    int rank() const { return rank_; }
    bool isFilled() const;
    QColor fill() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int rank_;
    QRgb ring_;
};

}  // namespace md
