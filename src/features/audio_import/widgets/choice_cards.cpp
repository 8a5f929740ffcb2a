/*
 * Paints the selectable cards and drives their fade between the plain and the selected look.
 * setSelected starts an animation whose value lands in t_ and asks for a repaint; the card's
 * paintEvent then reads t() and mixes its colours and marks from it, 0 being plain and 1 selected.
 * Nothing here changes the selection on a tap, so the owner of a card has to call setSelected.
 */
#include "features/audio_import/widgets/choice_cards.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "features/audio_import/widgets/import_style.h"

namespace md {

namespace st = importstyle;

namespace {

// Blends each channel, alpha included, in a straight line: t 0 gives a, t 1 gives b, and alphas 8
// and 22 meet at about 15 for t 0.5.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

const QColor kGold = QColor::fromRgba(AppColors::gold);
const QColor kPlainPanel = QColor(255, 255, 255, 8);
const QColor kLightPanel = QColor(255, 255, 255, 22);
const QColor kThinBorder = QColor(255, 255, 255, 26);

// A pen is centred on its path, so the rectangle is pulled in by half the border width to keep the
// stroke inside r. With selectedBorder 2 and t 0.5 the border is 1.5 and the inset 0.75.
// Antialiasing stays on for what the caller paints next.
void paintPanel(QPainter& p, const QRectF& r, double t, double selectedBorder, double radius) {
    p.setRenderHint(QPainter::Antialiasing);
    const double bw = 1 + (selectedBorder - 1) * t;
    p.setPen(QPen(mix(kThinBorder, kGold, t), bw));
    p.setBrush(mix(kPlainPanel, kLightPanel, t));
    p.drawRoundedRect(r.adjusted(bw / 2, bw / 2, -bw / 2, -bw / 2), radius, radius);
}

}  // namespace

SelectableTappable::SelectableTappable(int animationMs, QWidget* parent)
    : Tappable(parent), anim_(new QVariantAnimation(this)) {
    anim_->setDuration(animationMs);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        t_ = v.toDouble();
        update();
    });
}

void SelectableTappable::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    anim_->stop();
    // Starting from the present t_ keeps a reversal smooth: a card deselected at 0.4 fades from
    // 0.4 to 0 instead of jumping to 1 first.
    anim_->setStartValue(t_);
    anim_->setEndValue(selected ? 1.0 : 0.0);
    anim_->start();
}

ChoiceCard::ChoiceCard(const QString& title, const QString& description, QWidget* parent)
    : SelectableTappable(200, parent) {
    setObjectName(QStringLiteral("choiceCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    // A spacer gets no spacing beside it: the gap after the mark is its own.
    row->addSpacing(20 + row->spacing());
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = st::label(title, st::body(15, QFont::Bold), Qt::white, this);
    title_->setWordWrap(true);
    auto* desc = st::label(description, st::body(12), st::kGrey, this);
    desc->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(desc);
    row->addLayout(texts, 1);
    // Clicks on the texts have to reach the card beneath them.
    for (QLabel* l : {title_, desc}) l->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The 16 and the 20 repeat the left margin and the spacer of the constructor, which put the texts
// at x 50; change them together.
QRectF ChoiceCard::radioRect() const {
    return {16, height() / 2.0 - 10, 20, 20};  // the ring of radius 9 and its 2 px pen
}

void ChoiceCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintPanel(p, rect(), t(), 1.5, 16);
    const QPointF c = radioRect().center();
    p.setPen(QPen(mix(st::kGrey, kGold, t()), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, 9, 9);
    if (t() > 0) {
        p.setPen(Qt::NoPen);
        QColor dot = kGold;
        dot.setAlphaF(float(t()));
        p.setBrush(dot);
        p.drawEllipse(c, 5, 5);
    }
}

StemCard::StemCard(const QString& mark, const QString& label, QWidget* parent)
    : SelectableTappable(180, parent), mark_(mark), label_(label) {
    setObjectName(QStringLiteral("stemCard"));
    // This floor wins on narrow cards: a width of 120 asks for a height of only 85.
    setMinimumHeight(96);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void StemCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintPanel(p, rect(), t(), 2, 16);
    // Both texts hang on the middle line: at a height of 140 the mark's box spans 30 to 70 and the
    // label's 74 to 96.
    const QRectF r = rect();
    p.setFont(st::body(28));
    p.setPen(Qt::white);
    p.drawText(QRectF(0, r.height() / 2 - 40, r.width(), 40), Qt::AlignHCenter | Qt::AlignBottom,
               mark_);
    p.setFont(st::body(14, QFont::Bold));
    p.setPen(mix(Qt::white, kGold, t()));
    p.drawText(QRectF(0, r.height() / 2 + 4, r.width(), 22), Qt::AlignHCenter | Qt::AlignTop,
               label_);
    if (t() > 0) {
        // Opacity fades the whole icon, including its dark tick, which an alpha on kGold would
        // leave solid.
        p.setOpacity(t());
        paintImportIcon(p, ImportIcon::checkCircle, QRectF(r.width() - 26, 6, 20, 20), kGold);
    }
}

MultiSelectPill::MultiSelectPill(QWidget* parent) : SelectableTappable(200, parent) {
    setObjectName(QStringLiteral("multiSelect"));
    setFixedSize(sizeHint());
}

void MultiSelectPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor tint = kGold;
    tint.setAlphaF(0.14f);
    p.setPen(QPen(mix(kThinBorder, kGold, t()), 1));
    p.setBrush(mix(QColor(255, 255, 255, 10), tint, t()));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QColor fg = mix(st::kGrey, kGold, t());
    paintImportIcon(p, ImportIcon::checklist, QRectF(10, 6, 16, 16), fg);
    p.setPen(fg);
    p.setFont(st::body(12, QFont::DemiBold));
    p.drawText(QRectF(30, 0, r.width() - 36, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Multi-select"));
}

}  // namespace md
