/*
 * Builds the path's cards as widgets that paint their own background and hold their texts and
 * buttons as child widgets in a layout. Constructors take the whole state and build the children;
 * paintEvent then draws just the rounded shape through the shared paintCard. The layout margins
 * and the shadow depth passed to paintCard belong together, since the shadow is drawn inside the
 * widget and takes height from the card face. No card has a setter, so a changed state calls for a
 * new card.
 */
#include "features/academy/widgets/academy_cards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "core/theme/app_colors.h"
#include "core/theme/app_fonts.h"
#include "features/academy/data/academy_path_rules.h"
#include "features/academy/widgets/academy_text.h"
#include "features/training/widgets/elided_label.h"

namespace md {

namespace {

// The colour is pasted into a style sheet, so it must be text that Qt style sheets accept, such as
// "#8B8F96". The transparent background lets the painted card show behind the words.
QLabel* elided(const QString& s, const QFont& font, const QString& color, QWidget* parent) {
    auto* l = new ElidedLabel(s, parent);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    return l;
}

// Fits the card and its shadow inside the widget. The sides are inset by 1 because the 1.5 wide
// outline reaches 0.75 beyond the rectangle and would be clipped at the edge. With height 108 and
// shadow 4 the face runs from y 1 to 103 and the shadow copy from 5 to 107.
void paintCard(QWidget* w, QColor fill, QColor edge, double radius, int shadow) {
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(w->rect()).adjusted(1, 1, -1, -1 - shadow);
    p.setPen(Qt::NoPen);
    // The shadow goes first so that the face covers it and leaves a strip at the bottom. This
    // works for an opaque fill; a translucent one would let the shadow through.
    if (shadow > 0) {
        p.setBrush(edge);
        p.drawRoundedRect(r.translated(0, shadow), radius, radius);
    }
    p.setPen(QPen(edge, 1.5));
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
}

}  // namespace

// The locked flag picks the height, the text colours and what stands on the right: the jump button
// or the section's glyph. onJump is used in the locked case and ignored otherwise.
AcademySectionBanner::AcademySectionBanner(int index, const QString& title,
                                           const QString& description, bool locked,
                                           std::function<void()> onJump, QWidget* parent)
    : QWidget(parent), index_(index), locked_(locked) {
    setObjectName(QStringLiteral("AcademySectionBanner"));
    // The height has to be final here, because PinnedSectionGroup reads it in its constructor,
    // before a layout has run, to reserve room above the nodes.
    setFixedHeight(locked ? kLockedHeight : kHeight);
    auto* row = new QHBoxLayout(this);
    // The bottom margin is 4 larger than the top one to make up for the shadow. At height 108 the
    // content spans 12 to 92 on a face from 1 to 103, which leaves 11 on both sides.
    row->setContentsMargins(18, 12, 16, 16);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString strong = locked ? QStringLiteral("#8B8F96") : QStringLiteral("#060D18");
    const QString soft = locked ? QStringLiteral("#A0A4AA") : QStringLiteral("#3B3320");
    texts->addWidget(academyText(QStringLiteral("SECTION %1").arg(index),
                                 AppFonts::font(AppFonts::mono, 11, QFont::Bold), soft, this,
                                 false));
    texts->addWidget(
        elided(title, AppFonts::font(AppFonts::display, 19, QFont::Bold), strong, this));
    texts->addWidget(elided(description, AppFonts::font(AppFonts::body, 12), soft, this));
    // Stretch 1 gives the spare width to the texts, while the button or glyph, added with stretch
    // 0, stays at the right.
    row->addLayout(texts, 1);
    if (locked) {
        jump_ = new QPushButton(QStringLiteral("JUMP HERE"), this);
        jump_->setCursor(Qt::PointingHandCursor);
        jump_->setFont(AppFonts::font(AppFonts::body, 12, QFont::Bold));
        jump_->setStyleSheet(QStringLiteral(
            "QPushButton { color: #060D18; background: #F3C969; border: none; border-radius: 10px;"
            " padding: 8px 12px; }"));
        // The callback is copied into the connection, so it outlives the constructor's argument.
        // Calling an empty std::function would throw, hence the test at click time.
        connect(jump_, &QPushButton::clicked, this, [onJump] {
            if (onJump) onJump();
        });
        row->addWidget(jump_, 0, Qt::AlignVCenter);
    } else {
        auto* glyph = academyText(academy::sectionGlyph(index), AppFonts::font(AppFonts::body, 40),
                                  QStringLiteral("#3B3320"), this, false);
        glyph->setObjectName(QStringLiteral("SectionGlyph"));
        row->addWidget(glyph, 0, Qt::AlignVCenter);
    }
}

void AcademySectionBanner::paintEvent(QPaintEvent*) {
    // Tests the same flag as the constructor did for the text colours, so words and background
    // stay matched.
    if (locked_)
        paintCard(this, QColor(0xEC, 0xE6, 0xD8), QColor(0xD3, 0xC9, 0xB1), 18, 4);
    else
        paintCard(this, QColor::fromRgba(AppColors::gold), QColor(0xD4, 0xA5, 0x32), 18, 4);
}

// Sets no fixed height: the layout works it out from the texts, the button and the margins.
ProceedCard::ProceedCard(const QString& title, const QString& description, QColor accent,
                         const QString& buttonLabel, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), accent_(accent), title_(title) {
    setObjectName(QStringLiteral("ProceedCard"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 16, 18, 18);
    lay->setSpacing(6);
    lay->addWidget(academyText(QStringLiteral("✨"), AppFonts::font(AppFonts::body, 22),
                               QStringLiteral("#060D18"), this, false));
    lay->addWidget(academyText(title, AppFonts::font(AppFonts::display, 18, QFont::Bold),
                               QStringLiteral("#060D18"), this));
    lay->addWidget(academyText(description, AppFonts::font(AppFonts::body, 13),
                               QStringLiteral("#5C6470"), this));
    button_ = new QPushButton(buttonLabel, this);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFont(AppFonts::font(AppFonts::body, 14, QFont::Bold));
    // Chooses the text colour by HSL lightness. #F3C969 has (243 + 105) / 2 / 255 = 0.68 and gets
    // dark text; #5B34A8 has 0.43 and gets white. The name() used below drops alpha, so the button
    // is opaque even for a translucent accent.
    const bool darkText = accent.lightnessF() > 0.6;
    button_->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: none;"
                       " border-radius: 12px; padding: 10px; }")
            .arg(darkText ? QStringLiteral("#060D18") : QStringLiteral("#FFFFFF"), accent.name()));
    connect(button_, &QPushButton::clicked, this, [onTap] {
        if (onTap) onTap();
    });
    lay->addWidget(button_);
}

void ProceedCard::paintEvent(QPaintEvent*) {
    QColor fill = accent_;
    // Tints the card with 18% of the accent while the outline keeps its full strength. The shadow
    // depth is 0 because a shadow would shine through this fill.
    fill.setAlphaF(0.18f);
    paintCard(this, fill, accent_, 18, 0);
}

// Title and message are stored besides being shown, so the accessors return the given strings
// without reading the labels back.
LockedFooterCard::LockedFooterCard(const QString& title, const QString& message, QWidget* parent)
    : QWidget(parent), title_(title), message_(message) {
    setObjectName(QStringLiteral("LockedFooterCard"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 16, 18, 16);
    lay->setSpacing(4);
    lay->addWidget(academyText(QStringLiteral("🔒"), AppFonts::font(AppFonts::body, 20),
                               QStringLiteral("#8B8F96"), this, false));
    lay->addWidget(academyText(title, AppFonts::font(AppFonts::display, 17, QFont::Bold),
                               QStringLiteral("#5C6470"), this));
    lay->addWidget(
        academyText(message, AppFonts::font(AppFonts::body, 13), QStringLiteral("#8B8F96"), this));
}

void LockedFooterCard::paintEvent(QPaintEvent*) {
    // Uses the locked banner's colours so both read as closed. With no shadow to allow for, the
    // top and bottom margins are equal.
    paintCard(this, QColor(0xEC, 0xE6, 0xD8), QColor(0xD3, 0xC9, 0xB1), 18, 0);
}

GraduationCard::GraduationCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GraduationCard"));
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(20, 20, 20, 20);
    lay->setSpacing(6);
    // The labels are created and added in list order, which is their order from top to bottom.
    // They must share one pointer type for the list to be deduced.
    for (auto* l :
         {academyText(QStringLiteral("🎓"), AppFonts::font(AppFonts::body, 44),
                      QStringLiteral("#060D18"), this, false),
          academyText(QStringLiteral("Grand Graduation!"),
                      AppFonts::font(AppFonts::display, 22, QFont::Bold), QStringLiteral("#FFFFFF"),
                      this),
          academyText(QStringLiteral("Congratulations! You have completed all course pages and "
                                     "unlocked complete mastery of score reading!"),
                      AppFonts::font(AppFonts::body, 13), QStringLiteral("#EDE7FF"), this)}) {
        l->setAlignment(Qt::AlignCenter);
        lay->addWidget(l);
    }
}

void GraduationCard::paintEvent(QPaintEvent*) {
    // The shadow of 5 lies within the bottom margin of 20, so it does not reach the text.
    paintCard(this, QColor(0x8A, 0x56, 0xE2), QColor(0x5B, 0x34, 0xA8), 22, 5);
}

}  // namespace md
