/*
 * Builds loading placeholders from plain bars, circles and thumbnails laid out like the real song
 * cards and rows. Each card or row puts its shapes on one widget and wraps it in its own Shimmer,
 * then paints its border or separator outside the effect. The outer widget fills a RatioGrid with
 * cards, or stacks rows inside a single painted frame, depending on isGrid.
 */
#include "features/discover/widgets/discover_loading_shimmer.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "features/discover/data/catalog_layout.h"
#include "features/discover/widgets/ratio_grid.h"
#include "features/score_viewer/widgets/shimmer.h"
#include "shared/widgets/score_thumbnail.h"

namespace md {
namespace {

QColor sand() {
    return QColor::fromRgba(AppColors::sand);
}
QColor paper() {
    return QColor::fromRgba(AppColors::paper);
}
// Half-transparent sand, so the resting shapes look paler than the border drawn in full sand.
QColor shimmerBase() {
    QColor c = sand();
    c.setAlphaF(0.5);
    return c;
}

// A rounded block; only its shape matters under the shimmer. Width 0 spans.
class Bar : public QWidget {
public:
    // A fixed width suits short texts. A bar given 0 keeps only its height fixed and stretches
    // with the layout, as the title bar of a card does.
    Bar(int width, int height, int radius, QWidget* parent = nullptr)
        : QWidget(parent), radius_(radius) {
        if (width > 0) {
            setFixedSize(width, height);
        } else {
            setFixedHeight(height);
            setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(rect(), radius_, radius_);
    }

private:
    int radius_;
};

class Circle : public QWidget {
public:
    explicit Circle(int size, QWidget* parent = nullptr) : QWidget(parent) {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(rect());
    }
};

// A thumbnail placeholder clipped to rounded corners.
class RoundedThumb : public QWidget {
public:
    RoundedThumb(int radius, QWidget* parent = nullptr) : QWidget(parent), radius_(radius) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        thumb_ = new ScoreThumbnail(std::nullopt, this);
        box->addWidget(thumb_);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        // A radius of zero or less needs no mask; the grid card uses this for its square-edged
        // thumbnail.
        if (radius_ <= 0) return;
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
        // The mask cuts the child thumbnail too, which painting rounded corners here could not do.
        // It is in pixels of the current size, so it is rebuilt on each resize.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

private:
    int radius_;
    ScoreThumbnail* thumb_;
};

// Draws the same border and fill as CatalogSongCard, so the outline stays put when the real card
// replaces the placeholder. The half pixel inset keeps the 1 px line inside the widget.
void paintCard(QWidget* w) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(sand(), 1));
    p.setBrush(paper());
    p.drawRoundedRect(QRectF(w->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

}  // namespace

DiscoverGridCardShimmer::DiscoverGridCardShimmer(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DiscoverGridCardShimmer"));
    auto* shapes = new QWidget;
    auto* column = new QVBoxLayout(shapes);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The thumbnail takes all the height the text bars leave, as the cover does on the real card.
    column->addWidget(new RoundedThumb(0), 1);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(12, 10, 12, 10);
    texts->setSpacing(0);
    texts->addWidget(new Bar(0, 14, 4));
    texts->addSpacing(6);
    texts->addWidget(new Bar(80, 11, 3));
    texts->addSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new Bar(40, 10, 3));
    row->addWidget(new Bar(50, 10, 3));
    row->addStretch(1);
    texts->addLayout(row);
    column->addLayout(texts);

    auto* outer = new QVBoxLayout(this);
    // Leaves the painted border uncovered by the shimmer.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->addWidget(new Shimmer(shapes, shimmerBase(), paper(), 2000));
}

void DiscoverGridCardShimmer::paintEvent(QPaintEvent*) {
    paintCard(this);
}

DiscoverListTileShimmer::DiscoverListTileShimmer(bool isLast, QWidget* parent)
    : QWidget(parent), isLast_(isLast) {
    setObjectName(QStringLiteral("DiscoverListTileShimmer"));
    auto* shapes = new QWidget;
    auto* row = new QHBoxLayout(shapes);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* thumb = new RoundedThumb(8);
    // Same size as the thumbnail in CatalogSongRow, with the same 14 px gap after it.
    thumb->setFixedSize(48, 48);
    row->addWidget(thumb, 0, Qt::AlignVCenter);
    row->addSpacing(14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(new Bar(140, 14, 4));
    texts->addSpacing(6);
    texts->addWidget(new Bar(100, 11, 3));
    texts->addSpacing(6);
    auto* badges = new QHBoxLayout;
    badges->setSpacing(8);
    badges->addWidget(new Bar(45, 16, 4));
    badges->addWidget(new Bar(50, 10, 3), 0, Qt::AlignVCenter);
    badges->addStretch(1);
    texts->addLayout(badges);
    row->addLayout(texts, 1);
    // Stands where the bookmark mark of a real row is.
    row->addWidget(new Circle(22), 0, Qt::AlignVCenter);

    auto* outer = new QVBoxLayout(this);
    // The bottom margin is 13, or 12 for the last row, as in CatalogSongRow: the extra pixel holds
    // the separator.
    outer->setContentsMargins(14, 12, 14, 12 + (isLast ? 0 : 1));
    auto* shimmer = new Shimmer(shapes, shimmerBase(), paper(), 2000);
    // The shapes sit in the shimmer's clip, so their height is not passed up.
    shimmer->setMinimumHeight(48);
    outer->addWidget(shimmer);
}

void DiscoverListTileShimmer::paintEvent(QPaintEvent*) {
    // The last row has no separator, since the frame's own border follows it.
    if (isLast_) return;
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), sand());
}

DiscoverLoadingShimmer::DiscoverLoadingShimmer(bool isGrid, int itemCount, QWidget* parent)
    : QWidget(parent), isGrid_(isGrid) {
    setObjectName(QStringLiteral("DiscoverLoadingShimmer"));
    auto* outer = new QVBoxLayout(this);
    outer->setSpacing(0);
    if (isGrid) {
        outer->setContentsMargins(0, 0, 0, 0);
        // The column rule is passed as a function, so the grid can work out its columns itself
        // instead of getting a fixed number here.
        auto* grid = new RatioGrid(0.78, catalogColumns, this);
        for (int i = 0; i < itemCount; ++i) grid->addCell(new DiscoverGridCardShimmer);
        outer->addWidget(grid);
        // The rest applies to the list only: in a grid each card draws its own border, so there is
        // no common frame.
        return;
    }
    // Keeps the rows clear of the 1 px frame that paintEvent draws around the list.
    outer->setContentsMargins(1, 1, 1, 1);
    for (int i = 0; i < itemCount; ++i)
        outer->addWidget(new DiscoverListTileShimmer(i + 1 == itemCount, this));
    // With no rows only the frame is left: its top and bottom lines need 1 px each.
    if (itemCount == 0) setMinimumHeight(2);
}

void DiscoverLoadingShimmer::paintEvent(QPaintEvent*) {
    // The frame goes behind the rows, which fill no background of their own.
    if (!isGrid_) paintCard(this);
}

}  // namespace md
