/*
 * Builds one stop of the practice path and moves it sideways. The constructor puts the tile and
 * texts into a column of fixed width and, for a selected open song, adds a callout beside that
 * column. Both are positioned by place(), which works from a single centre made of the path's
 * swing and the current shake; it runs on every resize and on every step of the shake animation.
 * Taps on the tile and on the texts meet in tap(), where the lock decides between shaking and
 * selecting.
 */
#include "features/training/widgets/course_song_node.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

#include "core/display_text.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/training/data/course_path.h"
#include "features/training/widgets/node_callout.h"
#include "shared/widgets/icons.h"
#include "shared/widgets/outside_text.h"
#include "shared/widgets/tappable.h"

namespace md {
namespace {
constexpr QRgb kLockedTile = 0xFFECE6D8;
constexpr QRgb kLockedShadow = 0xFFDDD3BA;
constexpr QRgb kLockedIcon = 0xFF5C6470;
constexpr QRgb kDarkGold = 0xFFD4A532;
constexpr int kTileShadow = 6;
constexpr int kColumnWidth = 220;
constexpr int kTopGap = 14;

void paintLock(QPainter& p, const QRectF& box, const QColor& color) {
    p.save();
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF shackle(box.center().x() - 7, box.top() + 2, 14, 16);
    // Qt counts arc angles in sixteenths of a degree, starting at three o'clock, so 180 * 16 draws
    // the upper half of the ellipse.
    p.drawArc(shackle, 0, 180 * 16);
    // The legs continue the half circle downwards. In a 30 pixel box the arc ends at y 10 and the
    // legs run to 13, while the body starts at 12 and covers their ends.
    p.drawLine(QPointF(shackle.left(), shackle.center().y()),
               QPointF(shackle.left(), box.top() + 13));
    p.drawLine(QPointF(shackle.right(), shackle.center().y()),
               QPointF(shackle.right(), box.top() + 13));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(QRectF(box.center().x() - 11, box.top() + 12, 22, 17), 4, 4);
    p.restore();
}

class SongTile : public Tappable {
public:
    explicit SongTile(bool locked, QWidget* parent) : Tappable(parent), locked_(locked) {
        setObjectName(QStringLiteral("CourseSongTile"));
        // The widget is taller than the tile, 64 + 6 = 70, because the shadow is drawn below it
        // and would otherwise be cut off.
        setFixedSize(CourseSongNode::kTileWidth, CourseSongNode::kTileHeight + kTileShadow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF tile(0, 0, CourseSongNode::kTileWidth, CourseSongNode::kTileHeight);
        // Half the height as radius, 32, makes the short sides full half circles, with 8 pixels of
        // straight edge between them on the 72 pixel width.
        const double r = tile.height() / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(locked_ ? kLockedShadow : kDarkGold));
        p.drawRoundedRect(tile.translated(0, kTileShadow), r, r);
        p.setBrush(QColor::fromRgba(locked_ ? kLockedTile : AppColors::gold));
        p.drawRoundedRect(tile, r, r);
        const QRectF icon(tile.center().x() - 15, tile.center().y() - 15, 30, 30);
        if (locked_) {
            paintLock(p, icon, QColor::fromRgba(kLockedIcon));
        } else {
            paintIcon(p, Icon::musicNote, icon, Qt::white);
        }
    }

private:
    bool locked_;
};

QLabel* centredLine(const QString& text, const QFont& font, const QString& color, QWidget* parent) {
    auto* l = new QLabel(parent);
    // Plain text keeps a title that contains markup from being rendered as such.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setAlignment(Qt::AlignHCenter);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    // The font has to be set before this, since the cut is measured with the label's metrics. Text
    // wider than 212 pixels ends in an ellipsis, and the tooltip is made from the uncut text.
    l->setText(l->fontMetrics().elidedText(displayText(text), Qt::ElideRight, kColumnWidth - 8));
    l->setToolTip(plainToolTip(text));
    return l;
}
}  // namespace

// Static, so a node's height can be known before the node exists, which a list of fixed entry
// heights needs.
int CourseSongNode::heightFor(bool showsCallout, bool isWide) {
    if (!showsCallout) return kHeight;
    return kHeight + (isWide ? NodeCallout::kHeightWide : NodeCallout::kHeightNarrow) + 8;
}

CourseSongNode::CourseSongNode(CourseSongNodeParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
    setObjectName(QStringLiteral("CourseSongNode"));
    // One flag decides both the height and whether a callout is created, so the two cannot
    // disagree. A selected but locked song gets neither the extra height nor the callout.
    const bool callout = params_.isSelected && !params_.isLocked;
    setFixedHeight(heightFor(callout, params_.isWide));

    column_ = new QWidget(this);
    auto* box = new QVBoxLayout(column_);
    box->setContentsMargins(0, kTopGap, 0, 0);
    box->setSpacing(4);
    tile_ = new SongTile(params_.isLocked, column_);
    tile_->onTap = [this] { tap(); };
    box->addWidget(tile_, 0, Qt::AlignHCenter);
    box->addSpacing(4);
    auto* texts = new Tappable(column_);
    texts->onTap = [this] { tap(); };
    auto* lines = new QVBoxLayout(texts);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(1);
    lines->addWidget(centredLine(params_.song.title,
                                 AppFonts::font(AppFonts::body, 14, QFont::Bold),
                                 QStringLiteral("#060D18"), texts));
    lines->addWidget(centredLine(subtitleText(), AppFonts::font(AppFonts::body, 12),
                                 QStringLiteral("#5C6470"), texts));
    box->addWidget(texts);
    // Takes up the spare height, so the tile and texts stay at the top of the column however
    // little room they need.
    box->addStretch(1);
    if (callout) {
        NodeCalloutContent content{params_.song.title,
                                   subtitleText(),
                                   QStringLiteral("START +20 XP"),
                                   QColor::fromRgba(AppColors::gold),
                                   QColor::fromRgba(kDarkGold),
                                   params_.isWide};
        // A child of the node and not of the column, so it can be wider than the column's 220
        // pixels and be held inside the path on its own.
        callout_ = new NodeCallout(std::move(content), params_.onStart, this);
    }

    shake_.setStartValue(0.0);
    shake_.setEndValue(1.0);
    shake_.setDuration(kShakeMs);
    // Each animation step only triggers a new placement; the sideways offset itself is computed in
    // currentShift().
    QObject::connect(&shake_, &QVariantAnimation::valueChanged, this, [this] { place(); });
}

QString CourseSongNode::subtitleText() const {
    const QString subtitle = params_.song.subtitle();
    return subtitle.isEmpty() ? params_.song.aggregateDifficulty : subtitle;
}

// A locked song is never selected: it shakes and reports the tap through onLockedTap. All
// callbacks are optional, and each is the last thing done in its branch.
void CourseSongNode::tap() {
    if (params_.isLocked) {
        shake();
        if (params_.onLockedTap) params_.onLockedTap();
    } else if (params_.onSelect) {
        params_.onSelect();
    }
}

void CourseSongNode::shake() {
    // Starting an animation that is already running has no effect, so it is stopped and rewound
    // first; a second tap during a shake then begins it anew.
    shake_.stop();
    shake_.setCurrentTime(0);
    shake_.start();
}

double CourseSongNode::currentShift() const {
    // A finished animation keeps its last value, so progress is taken as 0 unless the shake is
    // running.
    const double progress = isShaking() ? shake_.currentValue().toDouble() : 0.0;
    return pathNodeShift(params_.index) + shakeOffset(progress);
}

void CourseSongNode::resizeEvent(QResizeEvent*) {
    place();
}

void CourseSongNode::place() {
    // At width 400 and a shift of 30 the centre is 230, which puts the 220 wide column's left edge
    // at 120.
    const double centre = width() / 2.0 + currentShift();
    column_->setGeometry(int(std::lround(centre - kColumnWidth / 2.0)), 0, kColumnWidth, kHeight);
    if (!callout_) return;
    // The callout follows the node but stays inside the path.
    const int w = std::min(NodeCallout::kMaxWidth, width());
    // The width was limited to the node's own, so the upper bound is never below 0 and the clamp
    // is valid. A 300 wide callout around centre 100 would start at -50 and is moved to 0.
    const double left = std::clamp(centre - w / 2.0, 0.0, double(width() - w));
    // It starts at y 144, 6 pixels up into the column's bottom space, and keeps the height it
    // already has.
    callout_->setGeometry(int(std::lround(left)), kHeight - 6, w, callout_->height());
}

}  // namespace md
