#include "features/training/widgets/path_node_shimmer.h"

#include <QPainter>
#include <cmath>

#include "features/score_viewer/widgets/shimmer.h"
#include "features/training/data/course_path.h"
#include "features/training/data/league_board_rules.h"

namespace md {

namespace {
constexpr int kBlockWidth = 110;
// The lower bar starts 26 below the tile and is 8 high, so 64 + 34 = 98 ends exactly at its bottom
// edge.
constexpr int kBlockHeight = PathNodeShimmer::kTileHeight + 34;

// Opaque shapes only: the shimmer shows exactly what this paints.
class NodeShapes : public QWidget {
public:
    NodeShapes() { setFixedSize(kBlockWidth, kBlockHeight); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const double x = (kBlockWidth - PathNodeShimmer::kTileWidth) / 2.0;
        p.drawRoundedRect(QRectF(x, 0, PathNodeShimmer::kTileWidth, PathNodeShimmer::kTileHeight),
                          18, 18);
        p.drawRoundedRect(
            QRectF((kBlockWidth - 90) / 2.0, PathNodeShimmer::kTileHeight + 10, 90, 10), 5, 5);
        p.drawRoundedRect(
            QRectF((kBlockWidth - 60) / 2.0, PathNodeShimmer::kTileHeight + 26, 60, 8), 4, 4);
    }
};
}  // namespace

double PathNodeShimmer::horizontalShift(int index) {
    return pathNodeShift(index);
}

PathNodeShimmer::PathNodeShimmer(int index, QWidget* parent) : QWidget(parent), index_(index) {
    shimmer_ =
        new Shimmer(new NodeShapes, QColor::fromRgba(kTrackBeige), kShimmerHighlight, 2000, this);
    shimmer_->setFixedSize(kBlockWidth, kBlockHeight);
    // At this minimum of 290 the centre is 145; a shift of 90 either way puts the block's left
    // edge at 0 or 180, so its 110 pixels still fit.
    setMinimumSize(kBlockWidth + kReach, kBlockHeight);
}

QSize PathNodeShimmer::sizeHint() const {
    return {kBlockWidth + kReach, kBlockHeight};
}

void PathNodeShimmer::resizeEvent(QResizeEvent*) {
    const double centre = width() / 2.0 + horizontalShift(index_);
    shimmer_->move(int(std::lround(centre - kBlockWidth / 2.0)), (height() - kBlockHeight) / 2);
}

}  // namespace md
