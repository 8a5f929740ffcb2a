/*
 * Paints two tappable cards entirely by hand, with no child widgets. Both start from the same
 * face, then add their own title, elided subtitle and artwork at fixed offsets from the edges. A
 * release inside the card emits tapped(); what follows is up to whoever is connected.
 */
#include "features/library/widgets/promo_cards.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_colors.h"
#include "shared/widgets/word_elide.h"

namespace md {
namespace {
// A half-transparent disc of radius 6 under a solid one of radius 3 gives the halo.
void glowDot(QPainter& p, QPointF c) {
    QColor glow = QColor::fromRgba(AppColors::gold);
    glow.setAlphaF(0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(c, 6, 6);
    p.setBrush(QColor::fromRgba(AppColors::gold));
    p.drawEllipse(c, 3, 3);
}
// Starts from the widget's own font, so family and other traits carry over unless mono replaces
// the family.
QFont sized(const QWidget* w, int px, int weight = QFont::Normal, bool mono = false) {
    QFont f = w->font();
    // The style hint guides the choice of a substitute when no family of that name is installed.
    if (mono) f.setStyleHint(QFont::Monospace), f.setFamily(QStringLiteral("monospace"));
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}
// The shared card face: rounded clip, diagonal gradient, glowing dot and the
// small capitals label beside it.
void paintCardFace(QPainter& p, const QWidget* w, const QColor& from, const QColor& to,
                   const QColor& labelColor, const QString& label) {
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = w->rect();
    QPainterPath clip;
    clip.addRoundedRect(r, 18, 18);
    // The clip stays on the painter after this helper returns, so what the cards draw later, such
    // as the keyboard, is also cut at the rounded corners.
    p.setClipPath(clip);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(r, g);
    glowDot(p, {22, 24});
    p.setPen(labelColor);
    p.setFont(sized(w, 11, QFont::Bold, true));
    // A point, unlike a rectangle, places the text's baseline: the label sits on y = 28, beside
    // the dot centred at 24.
    p.drawText(QPointF(34, 28), label);
}
}  // namespace

PianoPromoCard::PianoPromoCard(bool compact, QWidget* parent) : QWidget(parent), compact_(compact) {
    setObjectName(QStringLiteral("PianoPromo"));
    setFixedHeight(compact ? 160 : 180);
    setMinimumWidth(220);
    setCursor(Qt::PointingHandCursor);
}

void PianoPromoCard::mouseReleaseEvent(QMouseEvent* e) {
    // Qt delivers the release to the widget that was pressed even if the pointer has left it, so
    // this test drops a press that was dragged off.
    if (rect().contains(e->position().toPoint())) Q_EMIT tapped();
}

void PianoPromoCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCardFace(p, this, QColor(0x5A, 0x36, 0x1E), QColor(0x2A, 0x17, 0x0C),
                  QColor(0xF3, 0xC9, 0x69), QStringLiteral("STAGE · MK II"));
    const QRectF r = rect();
    p.setPen(QColor::fromRgba(AppColors::paper));
    p.setFont(sized(this, compact_ ? 22 : 28, QFont::Bold));
    p.drawText(QPointF(16, compact_ ? 58 : 66), QStringLiteral("Piano Mode"));
    // Must come before the eliding below, which measures with the painter's current font.
    p.setFont(sized(this, 12));
    QColor dim = QColor::fromRgba(AppColors::paper);
    dim.setAlphaF(0.75);
    p.setPen(dim);
    p.drawText(QRectF(16, compact_ ? 66 : 76, r.width() - 32, 18), Qt::AlignLeft | Qt::AlignVCenter,
               elideAtWord(p.fontMetrics(), QStringLiteral("Full 88-key stage piano · vintage analog controls"),
                           int(r.width() - 32)));
    // The keyboard along the bottom edge: felt strip, 14 white and 10 black keys.
    const double top = r.height() - 46;
    p.fillRect(QRectF(0, top, r.width(), 3), QColor(0xB3, 0x1B, 0x1B));
    // The keys share the full width: a card 280 wide gets keys of 20.
    const double keyW = r.width() / 14.0;
    p.setPen(QPen(QColor(0x99, 0x99, 0x99), 1));
    p.setBrush(QColor(0xF7, 0xF3, 0xEA));
    for (int i = 0; i < 14; ++i) p.drawRect(QRectF(i * keyW, top + 3, keyW, 43));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x14, 0x10, 0x0E));
    const double blackW = keyW * 0.62;
    // Fourteen white keys have 13 inner boundaries, and i names the key to the left of each one.
    for (int i = 0; i < 13; ++i) {
        const int pos = i % 7;
        // In an octave starting on C, positions 2 and 6 are E and B, which have no black key to
        // their right. Over 13 boundaries that skips i = 2, 6 and 9, leaving ten.
        if (pos != 0 && pos != 1 && pos != 3 && pos != 4 && pos != 5) continue;
        const double boundary = (i + 1) * keyW;
        // Centred on the boundary: with keys 20 wide, the first black key is 12.4 wide and starts
        // at 20 - 6.2 = 13.8.
        p.drawRect(QRectF(boundary - blackW / 2, top + 3, blackW, 26));
    }
}

PracticePromoCard::PracticePromoCard(int streak, QWidget* parent) : QWidget(parent), streak_(streak) {
    setObjectName(QStringLiteral("PracticePromo"));
    setFixedHeight(110);
    setCursor(Qt::PointingHandCursor);
}

void PracticePromoCard::mouseReleaseEvent(QMouseEvent* e) {
    // Same rule as the piano card: only a release inside the card counts.
    if (rect().contains(e->position().toPoint())) Q_EMIT tapped();
}

void PracticePromoCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintCardFace(p, this, QColor(0x2B, 0x1E, 0x6B), QColor(0x12, 0x0E, 0x3A), QColor::fromRgba(AppColors::gold),
                  QStringLiteral("PRACTICE PATH"));
    const QRectF r = rect();
    // A streak of zero or less shows no badge, the same test as showsStreakBadge().
    if (streak_ > 0) {
        const QString count = QString::number(streak_);
        // Grows by 8 pixels a digit: a streak of 7 gives 34, a streak of 12 gives 42.
        const QRectF badge(140, 14, 26 + 8 * count.size(), 20);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(AppColors::gold));
        p.drawRoundedRect(badge, 10, 10);
        // A flame mark.
        QPainterPath flame;
        // Two curves, down the right side and back up the left, meet again at the tip so the shape
        // is closed.
        flame.moveTo(badge.left() + 11, badge.top() + 4);
        flame.cubicTo(badge.left() + 17, badge.top() + 9, badge.left() + 15, badge.top() + 17,
                      badge.left() + 11, badge.top() + 17);
        flame.cubicTo(badge.left() + 6, badge.top() + 17, badge.left() + 6, badge.top() + 10,
                      badge.left() + 11, badge.top() + 4);
        p.setBrush(QColor(0xE0, 0x4A, 0x1F));
        p.drawPath(flame);
        p.setPen(QColor::fromRgba(AppColors::ink));
        p.setFont(sized(this, 11, QFont::Bold));
        // Starting 18 pixels in puts the number to the right of the flame, which stays within the
        // first 17.
        p.drawText(badge.adjusted(18, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, count);
    }
    p.setPen(QColor::fromRgba(AppColors::paper));
    p.setFont(sized(this, 22, QFont::Bold));
    p.drawText(QPointF(16, 66), QStringLiteral("Practice Hub"));
    QColor dim = QColor::fromRgba(AppColors::paper);
    dim.setAlphaF(0.75);
    p.setPen(dim);
    p.setFont(sized(this, 12));
    // Leaves 16 on the left and 70 on the right for the arrow button. On a card 300 wide the text
    // ends at 230 and the disc, centred at 264 with radius 18, starts at 246.
    const int textW = int(r.width() - 16 - 70);
    p.drawText(QRectF(16, 74, textW, 20), Qt::AlignLeft | Qt::AlignVCenter,
               elideAtWord(p.fontMetrics(), QStringLiteral("Learn pieces step-by-step, organized by difficulty."),
                           textW));
    const QPointF c(r.width() - 36, r.height() / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(AppColors::gold));
    p.drawEllipse(c, 18, 18);
    p.setPen(QPen(QColor::fromRgba(AppColors::ink), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The shaft and both strokes of the head end at the same tip, 7 to the right of the disc's
    // centre.
    p.drawLine(c + QPointF(-7, 0), c + QPointF(7, 0));
    p.drawLine(c + QPointF(2, -5), c + QPointF(7, 0));
    p.drawLine(c + QPointF(2, 5), c + QPointF(7, 0));
}

}  // namespace md
