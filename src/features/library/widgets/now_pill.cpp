/*
 * Lays out and paints a small fixed-size pill: a child Waveform on the left and the painted word
 * on the right. The padding constants and the bars' width of 14 must agree between sizeHint() and
 * paintEvent().
 */
#include "features/library/widgets/now_pill.h"

#include <QPainter>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "shared/widgets/waveform.h"

namespace md {
namespace {
constexpr int kPadX = 8;
constexpr int kGap = 5;
constexpr int kHeight = 20;

QFont labelFont() {
    return AppFonts::font(AppFonts::mono, 10, QFont::Bold);
}
}  // namespace

NowPill::NowPill(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NowPill"));
    // Presses pass through to the widget underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    wave_ = new Waveform(4, QColor::fromRgba(AppColors::gold), 9, 14, true, this);
    // Centred vertically: (20 - 9) / 2 gives 5 in whole pixels.
    wave_->move(kPadX, (kHeight - 9) / 2);
    setFixedSize(sizeHint());
}

QSize NowPill::sizeHint() const {
    const int text = QFontMetrics(labelFont()).horizontalAdvance(QStringLiteral("NOW"));
    // Everything but the word takes 8 + 14 + 5 + 8 = 35 pixels.
    return QSize(kPadX + 14 + kGap + text + kPadX, kHeight);
}

void NowPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::withOpacity(AppColors::navy, 0.88));
    p.drawRoundedRect(QRectF(rect()), kHeight / 2.0, kHeight / 2.0);
    p.setPen(Qt::white);
    p.setFont(labelFont());
    const int x = kPadX + 14 + kGap;
    // Two spare pixels on the right keep the last letter from being cut.
    p.drawText(QRect(x, 0, width() - x - kPadX + 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("NOW"));
}

}  // namespace md
