/*
 * Paints a section heading as a raised card from plain shapes and text, without child widgets. The
 * geometry is worked out from the widget's size at each paint, so only the two strings are kept.
 */
#include "features/training/widgets/section_banner.h"

#include <QPainter>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"

namespace md {
namespace {
constexpr QRgb kDarkGold = 0xFFD4A532;
constexpr int kShadow = 5;
constexpr int kMarginX = 16;
constexpr int kMarginTop = 18;
constexpr int kMarginBottom = 10;
}  // namespace

SectionBanner::SectionBanner(QString label, QString title, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), title_(std::move(title)) {
    setObjectName(QStringLiteral("SectionBanner"));
    setFixedHeight(kHeight);
}

void SectionBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // At the fixed height of 104 the card is 104 - 18 - 10 - 5 = 71 high, from 18 to 89; its
    // shadow reaches 94 and the bottom margin fills the rest.
    const QRectF card(kMarginX, kMarginTop, width() - 2 * kMarginX,
                      height() - kMarginTop - kMarginBottom - kShadow);
    p.setPen(Qt::NoPen);
    // The shadow goes first, so that the card covers all but its lowest strip.
    p.setBrush(QColor::fromRgba(kDarkGold));
    p.drawRoundedRect(card.translated(0, kShadow), 18, 18);
    p.setBrush(QColor::fromRgba(AppColors::gold));
    p.drawRoundedRect(card, 18, 18);

    // The right inset of 64 keeps the text clear of the glyph, whose box begins 60 from the card's
    // right edge.
    const QRectF text = card.adjusted(20, 12, -64, -12);
    QFont labelFont = AppFonts::font(AppFonts::mono, 11, QFont::Bold);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    labelFont.setCapitalization(QFont::AllUppercase);
    p.setFont(labelFont);
    QColor soft(Qt::white);
    soft.setAlphaF(0.8);
    p.setPen(soft);
    p.drawText(QRectF(text.left(), text.top(), text.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
               label_);
    const QFont titleFont = AppFonts::font(AppFonts::display, 22, QFont::Bold);
    p.setFont(titleFont);
    p.setPen(Qt::white);
    // Measured with the font it is drawn in; other metrics would cut the title in the wrong place.
    const QString title =
        QFontMetrics(titleFont).elidedText(title_, Qt::ElideRight, int(text.width()));
    p.drawText(QRectF(text.left(), text.top() + 18, text.width(), text.height() - 18),
               Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setFont(AppFonts::font(AppFonts::body, 28));
    p.drawText(QRectF(card.right() - 60, card.top(), 44, card.height()), Qt::AlignCenter,
               QStringLiteral("🎼"));
}

}  // namespace md
