// The loading placeholder of a path node: a song tile of 72 x 64 with two
// bars for the title and subtitle, shifted sideways like the node it stands
// for, painted by the shimmer effect.
#pragma once
#include <QWidget>

namespace md {

class Shimmer;

class PathNodeShimmer : public QWidget {
public:
    static constexpr int kTileWidth = 72;
    static constexpr int kTileHeight = 64;
    static constexpr int kReach = 180;  // twice the largest shift

    explicit PathNodeShimmer(int index, QWidget* parent = nullptr);
    // sin(index x pi / 2.5) x 90, as the path's song nodes.
    static double horizontalShift(int index);
    Shimmer* shimmer() const { return shimmer_; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    int index_;
    Shimmer* shimmer_;
};

}  // namespace md
