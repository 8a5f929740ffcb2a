/*
 * Shows a card with a triangle on top, two lines of text and a start button, and animates its
 * entrance once. The constructor builds the children, installs a GrowFadeEffect and starts
 * controller_, whose value runs from 0 to 1. Each step calls update(), the effect then reads
 * scale() and opacity() from the callout and redraws the whole widget as a pixmap, and the effect
 * is removed when the run ends. The card background is painted by NodeCallout itself, with the
 * child widgets on top.
 */
#include "features/training/widgets/node_callout.h"

#include <QGraphicsEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/theme/app_fonts.h"
#include "shared/widgets/easing.h"
#include "shared/widgets/outside_text.h"

namespace md {
namespace {
constexpr int kTriangleHeight = 10;
constexpr int kShadow = 5;

// Draws the callout, children included, scaled about its top centre and
// faded; hit testing stays on the real geometry.
class GrowFadeEffect : public QGraphicsEffect {
public:
    // Keeps a plain pointer to the callout. That holds because the widget owns its effect and
    // deletes it, so the effect does not outlive the callout.
    explicit GrowFadeEffect(const NodeCallout* callout) : callout_(callout) {}

protected:
    void draw(QPainter* p) override {
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const double s = callout_->scale();
        p->save();
        // Clamped because a painter's opacity is defined from 0 to 1, while an easing curve may
        // leave that range.
        p->setOpacity(std::clamp(callout_->opacity(), 0.0, 1.0));
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF box = boundingRect();
        const QPointF pivot(box.center().x(), box.top());
        // Moving to the pivot, scaling and moving back leaves the pivot where it was, so the tip
        // of the triangle stays fixed while the card grows down and sideways from it.
        p->translate(pivot);
        p->scale(s, s);
        p->translate(-pivot);
        p->drawPixmap(offset, pixmap);
        p->restore();
    }

private:
    const NodeCallout* callout_;
};

// Plain text shows any markup in a title literally, and the transparent background lets the card
// colour through.
QLabel* line(const QString& text, const QFont& font, const QString& color, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color));
    setOutsideText(l, text);
    return l;
}
}  // namespace

TrianglePainter::TrianglePainter(QColor color, QWidget* parent)
    : QWidget(parent), color_(std::move(color)) {}

void TrianglePainter::setColor(QColor color) {
    if (color == color_) return;
    color_ = std::move(color);
    update();
}

void TrianglePainter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    const QPointF points[] = {
        {width() / 2.0, 0}, {double(width()), double(height())}, {0, double(height())}};
    p.drawPolygon(points, 3);
}

NodeCallout::NodeCallout(NodeCalloutContent content, std::function<void()> onStart, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
    setObjectName(QStringLiteral("NodeCallout"));
    // The overline needs extra room, so the height is 176 with it and 154 without.
    setFixedHeight(content_.showOverline ? kHeightWide : kHeightNarrow);
    setMaximumWidth(kMaxWidth);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto* triangle = new TrianglePainter(content_.fill, this);
    triangle->setFixedSize(22, kTriangleHeight);
    box->addWidget(triangle, 0, Qt::AlignHCenter);

    auto* card = new QWidget(this);
    auto* column = new QVBoxLayout(card);
    // The bottom margin includes the 5 px shadow strip, which keeps the button on the card itself.
    column->setContentsMargins(18, 14, 18, 16 + kShadow);
    column->setSpacing(2);
    if (content_.showOverline) {
        QFont over = AppFonts::font(AppFonts::mono, 11, QFont::Bold);
        over.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
        column->addWidget(line(QStringLiteral("READY TO LEARN?"), over,
                               QStringLiteral("rgba(255,255,255,184)"), card));
        column->addSpacing(2);
    }
    auto* title = line(content_.title, AppFonts::font(AppFonts::display, 19, QFont::Bold),
                       QStringLiteral("white"), card);
    // Ignored drops the label's own width hint, so a long title cannot widen the card. The text is
    // cut at 284 px: the maximum of 320 less the two side margins of 18. The subtitle follows the
    // same rule.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setText(title->fontMetrics().elidedText(content_.title, Qt::ElideRight, kMaxWidth - 36));
    column->addWidget(title);
    auto* subtitle = line(content_.subtitle, AppFonts::font(AppFonts::body, 13, QFont::DemiBold),
                          QStringLiteral("rgba(255,255,255,217)"), card);
    subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    subtitle->setText(
        subtitle->fontMetrics().elidedText(content_.subtitle, Qt::ElideRight, kMaxWidth - 36));
    column->addWidget(subtitle);
    column->addStretch(1);
    start_ = new QPushButton(content_.buttonLabel, card);
    start_->setObjectName(QStringLiteral("CalloutStart"));
    start_->setCursor(Qt::PointingHandCursor);
    start_->setFixedHeight(44);
    start_->setFont(AppFonts::font(AppFonts::body, 15, QFont::ExtraBold));
    start_->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: none;"
                                         " border-radius: 14px; }"
                                         "QPushButton:pressed { background: #F6F1E4; }")
                              .arg(content_.fill.name()));
    QObject::connect(start_, &QPushButton::clicked, this, [onStart] {
        // Calling an empty std::function throws, so a callout made without a callback just ignores
        // the click.
        if (onStart) onStart();
    });
    column->addWidget(start_);
    box->addWidget(card, 1);

    controller_.setStartValue(0.0);
    controller_.setEndValue(1.0);
    controller_.setDuration(kAnimationMs);
    QObject::connect(&controller_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Passing nullptr deletes the effect, and from then on the widget paints directly instead of
    // through a pixmap.
    QObject::connect(&controller_, &QVariantAnimation::finished, this,
                     [this] { setGraphicsEffect(nullptr); });
    setGraphicsEffect(new GrowFadeEffect(this));
    controller_.start();
}

// controller_ runs linearly and the curve is applied here, so scale and opacity can ease
// differently from one clock. OutBack overshoots: halfway through, the scale is about 1.09 before
// it settles at 1.
double NodeCallout::scale() const {
    static const QEasingCurve back(QEasingCurve::OutBack);
    return back.valueForProgress(controller_.currentValue().toDouble());
}

double NodeCallout::opacity() const {
    static const QEasingCurve out = easing::easeOut();
    return out.valueForProgress(controller_.currentValue().toDouble());
}

void NodeCallout::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The card starts half a pixel above the triangle's base so that no seam shows between them,
    // and ends 5 px early to leave room for the shadow. At a height of 176 the card runs from 9.5
    // to 171 and the shadow from 14.5 to 176.
    const QRectF card = QRectF(rect()).adjusted(0, kTriangleHeight - 0.5, 0, -kShadow);
    p.setPen(Qt::NoPen);
    p.setBrush(content_.shadow);
    p.drawRoundedRect(card.translated(0, kShadow), 20, 20);
    p.setBrush(content_.fill);
    p.drawRoundedRect(card, 20, 20);
}

}  // namespace md
