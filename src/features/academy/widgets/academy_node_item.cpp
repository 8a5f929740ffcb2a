/*
 * Shows one node by mixing hand painting with a single real child, the callout. The constructor
 * reserves the upper part of the layout for the button, title and stars, which paintEvent draws
 * there, so both must use the same vertical constants. buttonRect serves painting and hit testing
 * alike, which keeps a shaking button tappable where it is seen. A press and release inside it
 * lead to tapButton, which selects an open node or shakes a locked one.
 */
#include "features/academy/widgets/academy_node_item.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <array>

#include "core/theme/app_fonts.h"
#include "features/academy/data/academy_path_rules.h"
#include "features/academy/widgets/academy_callouts.h"
#include "shared/widgets/easing.h"
#include "shared/widgets/icons.h"

namespace md {

namespace {
// Top, button, gap and title add up to 4 + 64 + 8 + 20 = 96, and stars bring that to 114. Without
// a callout the rest up to 120 is padding, 24 or 6, so the item height must not fall below 114.
constexpr int kTop = 4;
constexpr int kTitleGap = 8;
constexpr int kTitleHeight = 20;
constexpr int kStarsHeight = 18;
constexpr int kCalloutGap = 14;
constexpr int kItemHeight = 120;

// Walks ten points in steps of 36 degrees, tips at r and notches at 0.45 r in turn. The start
// angle of -90 degrees is straight up because y grows downwards.
void paintStar(QPainter& p, QPointF c, double r, bool filled) {
    QPainterPath star;
    for (int i = 0; i < 10; ++i) {
        const double radius = i % 2 == 0 ? r : r * 0.45;
        const double a = -M_PI / 2 + i * M_PI / 5;
        const QPointF pt(c.x() + radius * std::cos(a), c.y() + radius * std::sin(a));
        if (i == 0)
            star.moveTo(pt);
        else
            star.lineTo(pt);
    }
    star.closeSubpath();
    const QColor gold(0xF3, 0xC9, 0x69);
    p.setPen(QPen(QColor(0xD4, 0xA5, 0x32), 1.2));
    p.setBrush(filled ? gold : Qt::transparent);
    p.drawPath(star);
}

void paintCheck(QPainter& p, QRectF box) {
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.18, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.76);
    tick.lineTo(box.left() + box.width() * 0.84, box.top() + box.height() * 0.28);
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

// Draws the shackle before the body. Sizes are fractions of the box, so the lock scales, but the
// pen width of 3 does not.
void paintLock(QPainter& p, QRectF box, const QColor& color) {
    const QRectF body(box.left() + box.width() * 0.2, box.top() + box.height() * 0.45,
                      box.width() * 0.6, box.height() * 0.45);
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF shackle(box.left() + box.width() * 0.32, box.top() + box.height() * 0.12,
                         box.width() * 0.36, box.height() * 0.6);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from the right, so this is the
    // upper half of the ellipse. The two lines carry its ends down to the body.
    p.drawArc(shackle, 0, 180 * 16);
    p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
    p.drawLine(QPointF(shackle.right(), shackle.center().y()),
               QPointF(shackle.right(), body.top()));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawRoundedRect(body, 3, 3);
}

}  // namespace

// Finds the segment that holds t and interpolates within it. For t = 0.2 the position is 2 of 10:
// the first segment uses up 1, and halfway through the second, from 1 to -1, the result is 0. The
// weights must add up to the factor 10.
double academyShakeOffset(double t) {
    // Straight segments with weights 1, 2, 2, 2, 2, 1 out of 10.
    static constexpr std::array<std::array<double, 3>, 6> segments{
        {{0, 1, 1}, {1, -1, 2}, {-1, 1, 2}, {1, -0.5, 2}, {-0.5, 0.5, 2}, {0.5, 0, 1}}};
    double at = std::clamp(t, 0.0, 1.0) * 10;
    for (const auto& [from, to, weight] : segments) {
        if (at <= weight) return from + (to - from) * (at / weight);
        at -= weight;
    }
    // The last segment ends at 0 too, so dropping out of the loop gives the same rest position.
    return 0;
}

AcademyNodeItem::AcademyNodeItem(AcademyNodeView view, AcademyNodeItemActions actions,
                                 QWidget* parent)
    : QWidget(parent), view_(std::move(view)), actions_(std::move(actions)) {
    // The parameters have been moved from by now, so the body has to read view_ and actions_.
    setObjectName(QStringLiteral("AcademyNode_") + view_.node.id);
    shake_ = new QVariantAnimation(this);
    shake_->setDuration(kShakeMs);
    shake_->setStartValue(0.0);
    shake_->setEndValue(1.0);
    connect(shake_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    auto* lay = new QVBoxLayout(this);
    const int head =
        kTop + kButtonHeight + kTitleGap + kTitleHeight + (showsStars() ? kStarsHeight : 0);
    lay->setContentsMargins(0, head, 0, 0);
    lay->setSpacing(0);
    // A selected node that is locked gets no callout. The view's flags are read once here, so
    // another selection needs a new item.
    if (view_.selected && view_.unlocked) {
        lay->addSpacing(kCalloutGap);
        if (view_.fullCallout)
            callout_ = new AcademyCallout(view_.node, actions_.startLesson, this);
        else
            callout_ = new AcademyPreviewCallout(view_.node, actions_.expand, this);
        lay->addWidget(callout_, 0, Qt::AlignHCenter);
        // The height is asked for the very width set here; change both together or the card's
        // content will not fit its frame.
        callout_->setFixedWidth(AcademyCalloutBase::kMaxWidth);
        callout_->setFixedHeight(callout_->heightForWidth(AcademyCalloutBase::kMaxWidth));
    }
    // The path's scroll offsets count 120 for a node without its callout.
    lay->addSpacing(callout_ ? 12 : kItemHeight - head);
}

double AcademyNodeItem::shift() const {
    return academy::pathShift(view_.position);
}

double AcademyNodeItem::shakeValue() const {
    // A finished animation keeps its last value, so the state is tested to hold the button at rest
    // outside a shake.
    if (shake_->state() != QAbstractAnimation::Running) return 0;
    return academyShakeOffset(
        easing::easeInOut().valueForProgress(shake_->currentValue().toDouble()));
}

QRectF AcademyNodeItem::buttonRect() const {
    // The shake swings up to 8 px to either side. With width 400 and shift 0 the button rests at x
    // = 200 - 36 = 164 and moves to 172 at factor 1.
    const double x = width() / 2.0 + shift() + shakeValue() * 8 - kButtonWidth / 2.0;
    return {x, double(kTop), double(kButtonWidth), double(kButtonHeight)};
}

void AcademyNodeItem::tapButton() {
    if (view_.unlocked) {
        if (actions_.select) actions_.select();
        return;
    }
    // start() does nothing on a running animation, so stopping first makes a quick second tap
    // shake from the beginning.
    shake_->stop();
    shake_->start();
    // Runs as soon as the shake has started, not when it ends.
    if (actions_.lockedTap) actions_.lockedTap();
}

void AcademyNodeItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF button = buttonRect();
    const bool open = view_.unlocked;
    const QColor face = open ? QColor(0xF3, 0xC9, 0x69) : QColor(0xEC, 0xE6, 0xD8);
    const QColor shadow = open ? QColor(0xC9, 0x9A, 0x2E) : QColor(0xCF, 0xC5, 0xAE);
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    // Face and shadow share the 64 px: the face covers y 4 to 63, the shadow 9 to 68.
    p.drawRoundedRect(button.translated(0, 5).adjusted(0, 0, 0, -5), 18, 18);
    p.setBrush(face);
    p.drawRoundedRect(button.adjusted(0, 0, 0, -5), 18, 18);
    const QRectF icon(button.center().x() - 14, button.top() + 13, 28, 28);
    // The lock is tested first, so a node that is both completed and locked shows the lock.
    if (!open)
        paintLock(p, icon, QColor(0x8B, 0x8F, 0x96));
    else if (view_.completed)
        paintCheck(p, icon);
    else
        paintIcon(p, Icon::musicNote, icon, Qt::white);

    // Leaves the shake out, so title and stars stand still while the button moves.
    const double titleCentre = width() / 2.0 + shift();
    const QRectF titleBox(titleCentre - 90, kTop + kButtonHeight + kTitleGap, 180, kTitleHeight);
    const QFont font = AppFonts::font(AppFonts::body, 13, QFont::Bold);
    p.setFont(font);
    p.setPen(open ? QColor(0x06, 0x0D, 0x18) : QColor(0x8B, 0x8F, 0x96));
    p.drawText(titleBox, Qt::AlignCenter,
               QFontMetricsF(font).elidedText(view_.node.title, Qt::ElideRight, titleBox.width()));
    // The same test adds the stars' height in the constructor. Two stars fill the left and middle
    // ones, at offsets -16 and 0, and leave the third as an outline.
    if (showsStars()) {
        const double y = titleBox.bottom() + kStarsHeight / 2.0;
        for (int i = 0; i < 3; ++i)
            paintStar(p, QPointF(titleCentre + (i - 1) * 16, y), 6.5, i < filledStars());
    }
}

void AcademyNodeItem::mousePressEvent(QMouseEvent* e) {
    pressed_ = buttonRect().contains(e->position());
    // A press beside the button is left unaccepted, so it goes on to the parent instead of ending
    // in this wide item.
    e->setAccepted(pressed_);
}

void AcademyNodeItem::mouseReleaseEvent(QMouseEvent* e) {
    // The press may come from another mouse button; the left one is checked here. Releasing
    // outside cancels the tap.
    if (pressed_ && buttonRect().contains(e->position()) && e->button() == Qt::LeftButton)
        tapButton();
    pressed_ = false;
}

}  // namespace md
