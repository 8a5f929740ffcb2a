/*
 * Covers a window with a dimmed layer and a card that asks whether to set reminders, and returns
 * the answer from a coroutine. showNotificationPermissionPrompt creates the prompt, animates it
 * in, waits for its finished signal, animates it out and deletes it. The card is a single widget
 * without child buttons: paintEvent draws everything, and mouseReleaseEvent tests clicks against
 * the same rectangles. Heights are measured in layoutCard, so its sums and those in paintEvent
 * have to agree. busy_ and done_ let one answer through.
 */
#include "features/training/widgets/notification_permission_prompt.h"

#include <QCoroSignal>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "core/theme/app_colors.h"
#include "features/training/notification_service.h"
#include "features/training/widgets/maestro_mascot_painter.h"
#include "shared/widgets/easing.h"

namespace md {
namespace {

constexpr double kCardWidth = 360;
constexpr double kPad = 20;
constexpr double kMascot = 80;
constexpr double kTailW = 8, kTailH = 10;
// Works out at 20 + 80 + 12 = 112, which leaves 360 - 20 - 112 = 228 for the width of the bubble.
constexpr double kBubbleX = kPad + kMascot + 12;
constexpr double kBubbleW = kCardWidth - kPad - kBubbleX;
constexpr double kAlertX = 30, kAlertW = kCardWidth - 60;
constexpr double kAlertButtons = 44;
constexpr double kArrowArea = 36;
constexpr double kButtonH = 48, kTextButtonH = 40;
constexpr QRgb kBlue = 0xFF007AFF;
constexpr QRgb kAlertGrey = 0xFFF2F2F2;

const QString kBubbleText = QStringLiteral(
    "I'll remind you to practice so you keep your streak and protect your staked coins!");
const QString kAlertTitle = QStringLiteral("\"Melodrift\" Would Like to Send You Notifications");
const QString kAlertBody = QStringLiteral(
    "Notifications may include practice updates, streak alerts, and coin movement "
    "notifications.");

// Sizes are in pixels, not points, to match a card whose width and gaps are fixed pixels.
QFont pixelFont(const QFont& base, int px, int weight = QFont::Normal) {
    QFont f(base);
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// The height of 10000 is just ample room: the width forces the wrapping, and the bounding box
// returns the height the lines really take.
double wrappedHeight(const QFont& font, const QString& text, double width) {
    return QFontMetricsF(font)
        .boundingRect(QRectF(0, 0, width, 10000), Qt::TextWordWrap | Qt::AlignHCenter, text)
        .height();
}

struct AlertLayout {
    double titleH, bodyH, height;
};

}  // namespace

NotificationPermissionPrompt::NotificationPermissionPrompt(QWidget* window,
                                                           std::function<Task<>()> init)
    : QWidget(window), init_(std::move(init)) {
    setObjectName(QStringLiteral("NotificationPermissionPrompt"));
    setAccessibleName(QStringLiteral("Notification Permission"));
    setAttribute(Qt::WA_NoSystemBackground);
    arrow_.setStartValue(0.0);
    arrow_.setEndValue(1.0);
    arrow_.setDuration(2000);  // one second up, one second down
    arrow_.setLoopCount(-1);
    connect(&arrow_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    arrow_.start();
    if (window) {
        setGeometry(window->rect());
        // The prompt is a plain child and does not follow its parent's size by itself, so
        // eventFilter watches for resizes.
        window->installEventFilter(this);
    }
    layoutCard();
}

double NotificationPermissionPrompt::arrowOffset() const {
    const double t = arrow_.currentValue().toDouble();
    // Folds one run of 0 to 1 into up and down: t = 0.25 and t = 0.75 both give 0.5, and t = 0.5
    // gives the peak of 1. Easing comes after the fold, so both halves have the same shape.
    const double phase = t < 0.5 ? t * 2 : 2 - t * 2;
    return 15.0 * easing::easeInOut().valueForProgress(phase);
}

void NotificationPermissionPrompt::setTransition(double value) {
    transition_ = value;
    update();
}

void NotificationPermissionPrompt::layoutCard() {
    const QFont bubbleFont = pixelFont(font(), 14);
    // 24 is the 12 px padding above and below the text. A text 51 px high gives 75, less than the
    // mascot's 80, so the mascot sets the row and top is 20 + 80 + 16 = 116; at 68 px the bubble
    // is 92 and top becomes 128.
    bubbleHeight_ = std::max(56.0, wrappedHeight(bubbleFont, kBubbleText, kBubbleW - 24) + 24);
    const double top = kPad + std::max(kMascot, bubbleHeight_) + 16;
    const double titleH =
        wrappedHeight(pixelFont(font(), 15, QFont::Bold), kAlertTitle, kAlertW - 32);
    const double bodyH = wrappedHeight(pixelFont(font(), 12), kAlertBody, kAlertW - 32);
    // Top padding, title, gap, body, gap and button row, in the order paintEvent draws them. A gap
    // changed here must change there too, or the body text no longer fits its space.
    const double alertH = 16 + titleH + 6 + bodyH + 14 + kAlertButtons;
    cardHeight_ = top + alertH + kArrowArea + 12 + kButtonH + 8 + kTextButtonH + 16;
}

QRectF NotificationPermissionPrompt::cardRect() const {
    return QRectF((width() - kCardWidth) / 2, (height() - cardHeight_) / 2, kCardWidth,
                  cardHeight_);
}

// Card-local geometry of the lower part, counted from the bottom.
QRectF NotificationPermissionPrompt::maybeLaterRect() const {
    // The rectangles chain upwards: this one hangs from the card's bottom, setRemindersRect from
    // this one, and mockAllowRect from that. Moving one moves those above it.
    const QRectF c = cardRect();
    return QRectF(c.left() + kPad, c.bottom() - 16 - kTextButtonH, kCardWidth - 2 * kPad,
                  kTextButtonH);
}

QRectF NotificationPermissionPrompt::setRemindersRect() const {
    const QRectF later = maybeLaterRect();
    return QRectF(later.left(), later.top() - 8 - kButtonH, later.width(), kButtonH);
}

QRectF NotificationPermissionPrompt::mockAllowRect() const {
    const QRectF set = setRemindersRect();
    // The alert ends 160 px above the card's bottom: 16 + 40 + 8 + 48 + 12 + 36. cardHeight_ adds
    // the same six values, so the alert keeps its measured height.
    const double bottom = set.top() - 12 - kArrowArea;
    const double left = cardRect().left() + kAlertX + kAlertW / 2;
    return QRectF(left, bottom - kAlertButtons, kAlertW / 2, kAlertButtons);
}

void NotificationPermissionPrompt::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Filled before the transform below, so the dimming covers the whole widget while only the
    // card scales. Its alpha follows the transition: 64 at 0.5 and 128 at 1.
    p.fillRect(rect(), QColor(0, 0, 0, int(128 * transition_)));
    if (transition_ <= 0) return;

    const QRectF card = cardRect();
    p.setOpacity(transition_);
    // Scales about the card's centre. The rectangles used below stay unscaled, so they match the
    // screen only when transition_ is 1.
    p.translate(card.center());
    p.scale(transition_, transition_);
    p.translate(-card.center());

    QPainterPath cardPath;
    cardPath.addRoundedRect(card, 24, 24);
    p.fillPath(cardPath, QColor::fromRgba(AppColors::paper));

    // Mascot and bubble.
    p.save();
    p.translate(card.left() + kPad, card.top() + kPad);
    MaestroMascotPainter::paint(p, QSizeF(kMascot, kMascot));
    p.restore();
    const QRectF bubble(card.left() + kBubbleX, card.top() + kPad, kBubbleW, bubbleHeight_);
    QPainterPath bubblePath;
    bubblePath.addRoundedRect(bubble, 16, 16);
    bubblePath.addRect(QRectF(bubble.topLeft(), QSizeF(16, 16)));  // the square corner
    // The square overlaps the rounded rectangle. Winding fill counts the overlap as inside, where
    // the default odd-even rule would leave a hole, and simplified() then merges both into one
    // outline with no inner lines to stroke.
    bubblePath.setFillRule(Qt::WindingFill);
    p.fillPath(bubblePath.simplified(), Qt::white);
    p.strokePath(bubblePath.simplified(), QPen(QColor::fromRgba(AppColors::sand), 1.5));
    p.save();
    p.translate(bubble.left() - kTailW, bubble.top());
    // Drawn after the bubble's outline, so its white fill hides the outer part of that line where
    // the two meet.
    BubbleTailPainter::paint(p, QSizeF(kTailW, kTailH));
    p.restore();
    p.setPen(QColor::fromRgba(AppColors::ink));
    p.setFont(pixelFont(font(), 14));
    p.drawText(bubble.adjusted(12, 12, -12, -12), Qt::TextWordWrap | Qt::AlignVCenter, kBubbleText);

    // The mock alert.
    const QRectF allow = mockAllowRect();
    const double alertTop = card.top() + kPad + std::max(kMascot, bubbleHeight_) + 16;
    const QRectF alert(card.left() + kAlertX, alertTop, kAlertW, allow.bottom() - alertTop);
    QPainterPath alertPath;
    alertPath.addRoundedRect(alert, 14, 14);
    p.fillPath(alertPath, QColor::fromRgba(kAlertGrey));
    const QFont titleFont = pixelFont(font(), 15, QFont::Bold);
    const double titleH = wrappedHeight(titleFont, kAlertTitle, kAlertW - 32);
    p.setPen(Qt::black);
    p.setFont(titleFont);
    p.drawText(QRectF(alert.left() + 16, alert.top() + 16, kAlertW - 32, titleH),
               Qt::TextWordWrap | Qt::AlignHCenter, kAlertTitle);
    p.setFont(pixelFont(font(), 12));
    p.drawText(QRectF(alert.left() + 16, alert.top() + 22 + titleH, kAlertW - 32,
                      allow.top() - 14 - (alert.top() + 22 + titleH)),
               Qt::TextWordWrap | Qt::AlignHCenter, kAlertBody);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawLine(QPointF(alert.left(), allow.top()), QPointF(alert.right(), allow.top()));
    p.drawLine(QPointF(allow.left(), allow.top()), QPointF(allow.left(), allow.bottom()));
    p.setPen(QColor(0xFF8E8E93));
    p.setFont(pixelFont(font(), 15));
    p.drawText(QRectF(alert.left(), allow.top(), kAlertW / 2, kAlertButtons), Qt::AlignCenter,
               QStringLiteral("Don't Allow"));
    p.setPen(QColor::fromRgba(kBlue));
    p.setFont(pixelFont(font(), 15, QFont::Black));
    p.drawText(allow, Qt::AlignCenter, QStringLiteral("Allow"));

    // The arrow under "Allow".
    const double ax = allow.center().x();
    // The tip moves from 10 px below the alert to 5 px inside it as the offset goes from 0 to 15.
    const double ay = allow.bottom() + 30 - arrowOffset();
    QPen arrowPen(QColor::fromRgba(kBlue), 3);
    arrowPen.setCapStyle(Qt::RoundCap);
    p.setPen(arrowPen);
    p.drawLine(QPointF(ax, ay), QPointF(ax, ay - 20));
    p.drawLine(QPointF(ax, ay - 20), QPointF(ax - 7, ay - 13));
    p.drawLine(QPointF(ax, ay - 20), QPointF(ax + 7, ay - 13));

    // The two choices.
    const QRectF set = setRemindersRect();
    QPainterPath button;
    button.addRoundedRect(set, 12, 12);
    p.fillPath(button, QColor::fromRgba(AppColors::navy));
    p.setPen(Qt::white);
    p.setFont(pixelFont(font(), 16, QFont::DemiBold));
    p.drawText(set, Qt::AlignCenter, busy_ ? QStringLiteral("…") : QStringLiteral("Set Reminders"));
    p.setPen(QColor::fromRgba(AppColors::slate));
    p.setFont(pixelFont(font(), 15));
    p.drawText(maybeLaterRect(), Qt::AlignCenter, QStringLiteral("Maybe Later"));
}

void NotificationPermissionPrompt::mousePressEvent(QMouseEvent* e) {
    // Accepting the press keeps it from passing on to the parent widget.
    e->accept();
}

void NotificationPermissionPrompt::mouseReleaseEvent(QMouseEvent* e) {
    e->accept();
    // Clicks count only on a fully open card, where painted and tested rectangles coincide, and
    // only until an answer is given or while none is being worked on. The drawn "Allow" and "Don't
    // Allow" are not tested, so clicking them does nothing.
    if (busy_ || done_ || transition_ < 1.0) return;
    const QPointF at = e->position();
    if (setRemindersRect().contains(at)) {
        fireAndForget(chooseSetReminders(), "NotificationService");
    } else if (maybeLaterRect().contains(at)) {
        // Set before the signal, so a slot that leads back here finds the prompt already answered.
        done_ = true;
        emit finished(false);
    }
}

Task<> NotificationPermissionPrompt::chooseSetReminders() {
    busy_ = true;
    update();
    // The prompt can be destroyed while init_ is awaited. self is checked first on resuming,
    // before any member is touched.
    QPointer<NotificationPermissionPrompt> self(this);
    if (init_) co_await init_();
    if (!self || done_) co_return;
    busy_ = false;
    done_ = true;
    // True means that reminders were chosen and init_ has completed. init_ returns no value, so
    // this does not say whether permission was granted.
    emit finished(true);
}

bool NotificationPermissionPrompt::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The resize is only observed and passed on, so the window still handles it.
    return QWidget::eventFilter(watched, event);
}

Task<bool> showNotificationPermissionPrompt(QWidget* context, std::function<Task<>()> init) {
    if (!init) init = [] { return NotificationService::instance().init(); };
    QWidget* window = context ? context->window() : nullptr;
    QPointer<NotificationPermissionPrompt> prompt = new NotificationPermissionPrompt(window, init);
    prompt->show();
    prompt->raise();
    prompt->setFocus();

    auto animate = [](QPointer<NotificationPermissionPrompt> target, double from,
                      double to) -> Task<> {
        // Lives in the coroutine's frame, so it survives the wait for its own finished signal. The
        // target is a QPointer because the prompt may go away during the 300 ms.
        QVariantAnimation a;
        a.setStartValue(from);
        a.setEndValue(to);
        a.setDuration(300);
        QObject::connect(&a, &QVariantAnimation::valueChanged, &a, [target](const QVariant& v) {
            if (target) target->setTransition(v.toDouble());
        });
        a.start();
        co_await qCoro(&a, &QVariantAnimation::finished);
        if (target) target->setTransition(to);
    };
    co_await animate(prompt, 0.0, 1.0);
    // A prompt destroyed while opening counts as a refusal, and there is no object left to wait
    // on.
    if (!prompt) co_return false;
    const std::optional<bool> result =
        co_await qCoro(prompt.data(), &NotificationPermissionPrompt::finished);
    co_await animate(prompt, 1.0, 0.0);
    // Checked again because the closing animation is one more wait in which the prompt may be
    // destroyed.
    if (prompt) prompt->deleteLater();
    // An empty result, with no answer in it, is returned as false.
    co_return result.value_or(false);
}

}  // namespace md
