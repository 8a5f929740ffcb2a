/*
 * Paints the callout cards of a path node: a short preview that expands, and the full lesson card
 * with scrolling theory text. The base class owns the entrance animation, the sizing and the
 * button's mouse handling, while each card supplies its colour and a layoutCard method. That
 * method runs without a painter to measure the height and with one to draw, so both passes must
 * take the same vertical steps. On the way it records where the button and the theory box lie, in
 * card coordinates, and the mouse and wheel handlers test against those rectangles.
 */
#include "features/academy/widgets/academy_callouts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWheelEvent>

#include "core/theme/app_fonts.h"
#include "features/academy/data/academy_path_rules.h"
#include "features/academy/widgets/academy_painters.h"

namespace md {

namespace {

constexpr int kTriangleW = 20;
constexpr int kTriangleH = 10;
constexpr int kPad = 16;

// The text cut to maxLines lines of the width, the last ending in "…".
QStringList wrapLines(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList lines;
    // Where each line begins in the source text. The trimmed lines no longer tell this, and the
    // cut below needs it.
    QList<int> starts;
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // Setting the width is what breaks the line, so its start and length can be read only
        // afterwards.
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        starts.append(line.textStart());
    }
    layout.endLayout();
    // A limit of 0 means no limit. With five lines and a limit of 2, the first line stays and the
    // second is remade from everything after it, so the ellipsis stands for the dropped text.
    if (maxLines > 0 && lines.size() > maxLines) {
        lines = lines.mid(0, maxLines);
        const QFontMetricsF fm(font);
        // The rest of the text from the last kept line on, cut with "…".
        lines.last() =
            fm.elidedText(text.mid(starts.at(maxLines - 1)).simplified(), Qt::ElideRight, width);
    }
    return lines;
}

// Returns the y below the last line. Without a painter it only adds up heights, so measuring and
// drawing agree: three lines of 16 from y 20 give 68. An empty list returns y unchanged.
double drawLines(QPainter* p, const QStringList& lines, const QFont& font, const QColor& color,
                 double x, double y, double width) {
    const QFontMetricsF fm(font);
    for (const QString& line : lines) {
        if (p) {
            p->setFont(font);
            p->setPen(color);
            p->drawText(QRectF(x, y, width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        }
        y += fm.height();
    }
    return y;
}

// Runs from 0 at t 0 to 1 at t 1 and overshoots on the way: at t 0.5 it gives about 1.09, so the
// card swells slightly past its size before it settles.
double easeOutBack(double t) {
    const double c1 = 1.70158, c3 = c1 + 1;
    return 1 + c3 * std::pow(t - 1, 3) + c1 * std::pow(t - 1, 2);
}

}  // namespace

AcademyCalloutBase::AcademyCalloutBase(AcademyNode node, std::function<void()> action,
                                       QWidget* parent)
    : QWidget(parent), node_(std::move(node)), action_(std::move(action)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    anim_ = new QVariantAnimation(this);
    anim_->setDuration(kEntranceMs);
    anim_->setStartValue(0.0);
    anim_->setEndValue(1.0);
    connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        t_ = v.toDouble();
        update();
    });
    // Started on construction and after the connection is made, so t_ follows the animation from
    // its first value.
    anim_->start();
}

void AcademyCalloutBase::pressButton() {
    if (action_) action_();
}

QSize AcademyCalloutBase::sizeHint() const {
    return {kMaxWidth, heightForWidth(kMaxWidth)};
}

// Measures with a null painter and adds the triangle's height. Beyond kMaxWidth the card stops
// growing, so a wider widget gets no shorter.
int AcademyCalloutBase::heightForWidth(int width) const {
    const double card = std::min<double>(kMaxWidth, width);
    return kTriangleH + layoutCard(nullptr, card);
}

// The card sits centred below the triangle: a widget 40 wider than kMaxWidth leaves 20 free on
// either side.
QRectF AcademyCalloutBase::cardRect() const {
    const double w = std::min<double>(kMaxWidth, width());
    return {(width() - w) / 2.0, double(kTriangleH), w, double(height() - kTriangleH)};
}

void AcademyCalloutBase::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Fades in faster than linear: halfway through, the opacity is already 0.75.
    p.setOpacity(std::clamp(1 - std::pow(1 - t_, 2), 0.0, 1.0));
    // Rounding at the very start could give a value just below zero, which would flip the card.
    const double scale = std::max(0.0, easeOutBack(t_));
    // Moves the origin to the top centre for the scaling and back again, so the callout grows out
    // of its triangle and not out of a corner.
    p.translate(width() / 2.0, 0);
    p.scale(scale, scale);
    p.translate(-width() / 2.0, 0);
    // One pixel taller than the gap above the card, so the two shapes overlap and leave no seam.
    paintTriangle(p, QRectF((width() - kTriangleW) / 2.0, 0, kTriangleW, kTriangleH + 1),
                  cardColor());
    const QRectF card = cardRect();
    p.setPen(Qt::NoPen);
    p.setBrush(cardColor());
    p.drawRoundedRect(card, 18, 18);
    // From here on 0, 0 is the card's corner. The rectangles layoutCard stores are relative to it,
    // which is why the handlers shift them by cardRect.
    p.translate(card.topLeft());
    layoutCard(&p, card.width());
}

void AcademyCalloutBase::mousePressEvent(QMouseEvent* e) {
    pressed_ = buttonRect_.translated(cardRect().topLeft()).contains(e->position());
    // Accepted outside the button too, so a press on the card does not pass on to the parent
    // widget.
    e->accept();
}

void AcademyCalloutBase::mouseReleaseEvent(QMouseEvent* e) {
    const bool inside = buttonRect_.translated(cardRect().topLeft()).contains(e->position());
    // Press and release must both fall on the button, so sliding off it cancels the tap.
    if (pressed_ && inside && e->button() == Qt::LeftButton) pressButton();
    pressed_ = false;
    e->accept();
}

AcademyPreviewCallout::AcademyPreviewCallout(AcademyNode node, std::function<void()> expand,
                                             QWidget* parent)
    : AcademyCalloutBase(std::move(node), std::move(expand), parent) {
    setObjectName(QStringLiteral("AcademyPreviewCallout"));
}

QColor AcademyPreviewCallout::cardColor() const {
    return QColor::fromRgba(0xFFF3C969);
}

// The title keeps to one line and the description to two, so long texts cannot stretch the
// preview. The result is the card's height without the triangle.
int AcademyPreviewCallout::layoutCard(QPainter* p, double w) const {
    const double inner = w - 2 * kPad;
    double y = kPad;
    const QFont title = AppFonts::font(AppFonts::display, 17, QFont::Bold);
    const QFont body = AppFonts::font(AppFonts::body, 13);
    const QFontMetricsF tm(title);
    y = drawLines(p, {tm.elidedText(node_.title, Qt::ElideRight, inner)}, title,
                  QColor(0x06, 0x0D, 0x18), kPad, y, inner);
    y += 2;
    y = drawLines(p, wrapLines(node_.description, body, inner, 2), body, QColor(0x3B, 0x33, 0x20),
                  kPad, y, inner);
    y += 10;
    // Stored outside the painter check, so the measuring pass sets it as well.
    buttonRect_ = QRectF(kPad, y, inner, 40);
    if (p) {
        p->setPen(Qt::NoPen);
        p->setBrush(Qt::white);
        p->drawRoundedRect(buttonRect_, 12, 12);
        p->setPen(QColor(0x06, 0x0D, 0x18));
        p->setFont(AppFonts::font(AppFonts::body, 14, QFont::Bold));
        p->drawText(buttonRect_, Qt::AlignCenter, buttonLabel());
    }
    y += 40 + kPad;
    // Rounded up, so a fraction of a pixel is not cut from the bottom.
    return int(std::ceil(y));
}

AcademyCallout::AcademyCallout(AcademyNode node, std::function<void()> start, QWidget* parent)
    : AcademyCalloutBase(std::move(node), std::move(start), parent) {
    setObjectName(QStringLiteral("AcademyCallout"));
}

QColor AcademyCallout::cardColor() const {
    return QColor(0x1F, 0x29, 0x37);
}

QString AcademyCallout::handText() const {
    return academy::handLabel(node_.hand);
}

// The 16 is the space of 8 above and below the text. Text exactly as tall as the box can scroll by
// 16, and text that fits gives 0, never a negative limit for the clamp in wheelEvent.
int AcademyCallout::theoryScrollMax() const {
    return std::max(0, theoryTextHeight_ + 16 - kTheoryHeight);
}

void AcademyCallout::wheelEvent(QWheelEvent* e) {
    const QPointF at = e->position() - cardRect().topLeft();
    // Outside the theory box the event is ignored, so it passes to the parent and the path can
    // scroll.
    if (!theoryRect_.contains(at)) {
        e->ignore();
        return;
    }
    // A usual wheel notch of 120 moves the text by 30. Turning down gives a negative delta and so
    // raises the offset.
    theoryScroll_ = std::clamp(theoryScroll_ - e->angleDelta().y() / 4, 0, theoryScrollMax());
    update();
    e->accept();
}

// Title and description wrap without a limit and make the card taller, whereas the theory box
// keeps a fixed height and scrolls.
int AcademyCallout::layoutCard(QPainter* p, double w) const {
    const double inner = w - 2 * kPad;
    double y = kPad;
    const QFont caption = AppFonts::font(AppFonts::mono, 11, QFont::Bold);
    const QFontMetricsF cm(caption);
    if (p) {
        p->setFont(caption);
        p->setPen(QColor(0x5E, 0xEA, 0xD4));
        p->drawText(QRectF(kPad, y, inner, cm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    QStringLiteral("LESSON THEORY"));
        const QFont small = AppFonts::font(AppFonts::body, 11, QFont::DemiBold);
        const QString hand = handText();
        const double hw = QFontMetricsF(small).horizontalAdvance(hand) + 16;
        // Placed from the right edge by its own width, so a longer hand label grows to the left.
        const QRectF chip(kPad + inner - hw, y - 2, hw, cm.height() + 4);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(255, 255, 255, 28));
        p->drawRoundedRect(chip, 8, 8);
        p->setFont(small);
        p->setPen(QColor(0xE5, 0xE7, 0xEB));
        p->drawText(chip, Qt::AlignCenter, hand);
    }
    // Outside the painter check, so the measuring pass leaves room for the caption row it does not
    // draw.
    y += cm.height() + 8;
    const QFont title = AppFonts::font(AppFonts::display, 18, QFont::Bold);
    const QFont body = AppFonts::font(AppFonts::body, 13);
    y = drawLines(p, wrapLines(node_.title, title, inner, 0), title, Qt::white, kPad, y, inner);
    y += 2;
    y = drawLines(p, wrapLines(node_.description, body, inner, 0), body, QColor(0xCB, 0xD5, 0xE1),
                  kPad, y, inner);
    y += 10;
    theoryRect_ = QRectF(kPad, y, inner, kTheoryHeight);
    const QFont theory = AppFonts::font(AppFonts::body, 13);
    const QStringList lines = wrapLines(node_.theoryText, theory, inner - 20, 0);
    // Kept for theoryScrollMax, which is right only after a layout at the current width.
    theoryTextHeight_ = int(lines.size() * QFontMetricsF(theory).height());
    if (p) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(255, 255, 255, 20));
        p->drawRoundedRect(theoryRect_, 12, 12);
        p->save();
        // Keeps scrolled lines inside the box. The restore below lifts the clip again, without
        // which the button would not be drawn.
        p->setClipRect(theoryRect_.adjusted(0, 6, 0, -6));
        drawLines(p, lines, theory, QColor(0xE5, 0xE7, 0xEB), kPad + 10, y + 8 - theoryScroll_,
                  inner - 20);
        p->restore();
    }
    // Steps by the height of the box, not of the text, so the button stays put however long the
    // theory is.
    y += kTheoryHeight + 12;
    buttonRect_ = QRectF(kPad, y, inner, 44);
    if (p) {
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0x5E, 0xEA, 0xD4));
        p->drawRoundedRect(buttonRect_, 12, 12);
        p->setPen(QColor(0x06, 0x0D, 0x18));
        p->setFont(AppFonts::font(AppFonts::body, 14, QFont::Bold));
        p->drawText(buttonRect_, Qt::AlignCenter, buttonLabel());
    }
    y += 44 + kPad;
    return int(std::ceil(y));
}

}  // namespace md
