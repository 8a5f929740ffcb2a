/*
 * Draws the part pills and the two arrows from state given at construction. A control that may
 * react passes its tap to Tappable through onTap; one that may not leaves onTap alone and shows
 * the plain arrow cursor. The growth of a selected pill happens in painting, driven by t_, while
 * the widget keeps its final size. There are no setters, so another part or lock state needs new
 * widgets.
 */
#include "features/academy/widgets/academy_pager.h"

#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"

namespace md {

// Part 1 and unknown numbers share the gold default. The top byte is alpha and must stay FF for an
// opaque colour.
QColor partAccent(int part) {
    switch (part) {
        case 2:
            return QColor::fromRgba(0xFF5EEAD4);
        case 3:
            return QColor::fromRgba(0xFF8A56E2);
        default:
            return QColor::fromRgba(0xFFF3C969);
    }
}

namespace {
constexpr int kPillWidth = 44;
constexpr int kSelectedPillWidth = 84;
constexpr int kPillHeight = 40;
}  // namespace

// Selection does not block the tap: an unlocked pill runs it even when its part is already shown.
PagePill::PagePill(int part, bool selected, bool unlocked, std::function<void()> tap,
                   QWidget* parent)
    : Tappable(parent), part_(part), selected_(selected), unlocked_(unlocked) {
    setObjectName(QStringLiteral("PagePill%1").arg(part));
    if (unlocked)
        onTap = std::move(tap);
    else
        setCursor(Qt::ArrowCursor);
    // The 6 px beyond the pill make room for the 1 px above it and the shadow 3 px below. Taking
    // the full width at once keeps the neighbours still during the animation.
    setFixedSize(selected ? kSelectedPillWidth : kPillWidth, kPillHeight + 6);
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(kAnimationMs);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        t_ = v.toDouble();
        update();
    });
    if (selected) {
        // t_ starts as 1, the finished state, which unselected pills keep. Resetting it makes even
        // a paint before the first tick begin narrow.
        t_ = 0;
        anim_->start();
    }
}

QString PagePill::label() const {
    return selected_ ? QStringLiteral("Part %1").arg(part_) : QString::number(part_);
}

void PagePill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Halfway, at t_ = 0.5, the pill is 44 + 40 * 0.5 = 64 wide and starts at x = (84 - 64) / 2 =
    // 10.
    const double w = selected_ ? kPillWidth + (kSelectedPillWidth - kPillWidth) * t_ : kPillWidth;
    const QRectF pill((width() - w) / 2, 1, w, kPillHeight);
    const QColor accent = partAccent(part_);
    if (selected_) {
        QColor shadow = accent;
        shadow.setAlphaF(0.35f * float(t_));
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawRoundedRect(pill.translated(0, 3), 20, 20);
        QColor fill = QColor::fromRgba(AppColors::paper);
        // Blends channel by channel from paper at 0 to the accent at 1, in step with the width and
        // the shadow's strength.
        fill = QColor::fromRgbF(fill.redF() + (accent.redF() - fill.redF()) * t_,
                                fill.greenF() + (accent.greenF() - fill.greenF()) * t_,
                                fill.blueF() + (accent.blueF() - fill.blueF()) * t_);
        p.setBrush(fill);
        p.drawRoundedRect(pill, 20, 20);
    } else {
        // The opacity stays set for the text drawn further down, so a locked pill's number and
        // lock fade with it.
        p.setOpacity(unlocked_ ? 1.0 : 0.5);
        p.setPen(QPen(QColor::fromRgba(AppColors::sand), 1.2));
        p.setBrush(QColor::fromRgba(AppColors::paper));
        p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    }
    // Tied to the purple that partAccent gives part 3; if that colour changes, check this too.
    const bool whiteText = selected_ && part_ == 3;
    p.setPen(whiteText ? Qt::white : QColor::fromRgba(AppColors::ink));
    p.setFont(AppFonts::font(AppFonts::body, 13, QFont::Bold));
    // The lock is added for painting alone; label() still returns the bare number.
    const QString text = (!unlocked_ && !selected_) ? QStringLiteral("🔒") + label() : label();
    p.drawText(pill, Qt::AlignCenter, text);
}

PageArrowButton::PageArrowButton(Direction direction, bool enabled, std::function<void()> tap,
                                 QWidget* parent)
    : Tappable(parent), direction_(direction), enabled_(enabled) {
    setObjectName(direction == Direction::left ? QStringLiteral("PageArrowLeft")
                                               : QStringLiteral("PageArrowRight"));
    // The disabled arrow stays in place, faded, so the row keeps its width.
    if (enabled)
        onTap = std::move(tap);
    else
        setCursor(Qt::ArrowCursor);
    setFixedSize(44, 46);
}

void PageArrowButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(enabled_ ? 1.0 : 0.35);
    const QRectF disc(2, 3, 40, 40);
    p.setPen(QPen(QColor::fromRgba(AppColors::sand), 1.2));
    p.setBrush(enabled_ ? QColor::fromRgba(AppColors::paper) : QColor(0xEC, 0xE6, 0xD8));
    p.drawEllipse(disc);
    QPainterPath chevron;
    const QPointF c = disc.center();
    // The ends lie at +dx and the tip at -dx. For left, around centre x 22, the ends are at 26 and
    // the tip at 18; the right arrow mirrors this.
    const double dx = direction_ == Direction::left ? 4 : -4;
    chevron.moveTo(c.x() + dx, c.y() - 7);
    chevron.lineTo(c.x() - dx, c.y());
    chevron.lineTo(c.x() + dx, c.y() + 7);
    p.setPen(
        QPen(QColor::fromRgba(AppColors::ink), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(chevron);
}

}  // namespace md
